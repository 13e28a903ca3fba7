// Start-up search of the programmer and the "Choice COM" menu on the core, against simulated
// ports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

const std::string kFound = "Programmer is find successfully on ";
const std::string kNotFound =
    "Programmer was not found. Connect programmer and choice COM port again.";

// The three control commands of a successful search on one port: the search's probe, then the
// probe and the closing sub-code 6 of SelectPort.
// The reasons of the simulated ports, which have no device to name.
std::string Silent(const std::string& name) {
  return name +
         ": no answer in 1.0 s: is the unit powered, cabled to this port, set to 19200 baud?";
}
std::string Wrong55(const std::string& name) {
  return name + ": answered 55 where AA was expected: another device, or a wrong baud rate";
}

const std::vector<std::string> kProbeAndSelect = {"control 7 -> AA", "control 7 -> AA",
                                                  "control 6 -> AA"};

class ShellDiscovery : public CoreFixture {};

TEST_F(ShellDiscovery, RememberedPortAnswersAtOnce) {
  CoreOptions o;
  o.programmerOn = {"COM3"};
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM3\r\n";
  AppCore& core = CreateCore(o);

  EXPECT_EQ(EventStrings(Unit("COM3").Events()), kProbeAndSelect);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kFound + "COM3"});
  EXPECT_EQ(ReadFile("initip.INI"), "[init]\r\nCOM=COM3\r\n");
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM3\r\n");
  EXPECT_EQ(core.DefaultCom(), "COM3");
  EXPECT_EQ(core.ComPort1().Name(), "COM3");
  EXPECT_TRUE(core.ComPort1().IsOpen());
  EXPECT_EQ(OpenCount("COM1"), 0);
  EXPECT_EQ(OpenCount("COM3"), 2);
}

TEST_F(ShellDiscovery, WithoutIniFilesComOneIsTriedTwice) {
  CoreOptions o;
  o.programmerOn = {"COM3"};
  AppCore& core = CreateCore(o);

  EXPECT_EQ(OpenCount("COM1"), 2);
  EXPECT_EQ(OpenCount("COM2"), 1);
  EXPECT_EQ(OpenCount("COM3"), 2);
  EXPECT_EQ(OpenCount("COM4"), 0);
  EXPECT_EQ(EventStrings(Unit("COM3").Events()), kProbeAndSelect);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kFound + "COM3"});
  EXPECT_EQ(ReadFile("initip.INI"), "[init]\r\nCOM=COM3\r\n");
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM3\r\n");
  EXPECT_EQ(core.DefaultCom(), "COM3");
  // The silent ports timed out; their text waits for the next error report.
  EXPECT_EQ(core.Processor().ErrorText, "Out of Time");
}

TEST_F(ShellDiscovery, NowhereShowsOneBoxAtTheEnd) {
  CoreOptions o;
  o.programmerOn = {};
  AppCore& core = CreateCore(o);

  // Every port tried is named with its reason, each once.
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{
                                 "message: " + kNotFound + "\n" + Silent("COM1") + "\n" +
                                 Silent("COM2") + "\n" + Silent("COM3") + "\n" + Silent("COM4")});
  // The port in use is the one the menu shows in bold, not the last one probed.
  EXPECT_EQ(core.ComPort1().Name(), "COM1");
  EXPECT_EQ(OpenCount("COM1"), 2);
  EXPECT_EQ(OpenCount("COM2"), 1);
  EXPECT_EQ(OpenCount("COM3"), 1);
  EXPECT_EQ(OpenCount("COM4"), 1);
  EXPECT_FALSE(FileExists("initip.INI"));
  EXPECT_FALSE(FileExists("fIniStr.INI"));
  EXPECT_EQ(core.DefaultCom(), "COM1");
}

TEST_F(ShellDiscovery, WrongProbeReplyShowsNotFoundPerPortAndGoesOn) {
  // A unit on COM1 that answers the probe with 0x55: ProbePort yields false but has called
  // SelectPort, which shows the not-found box; the name is still remembered. COM1 is tried as
  // the remembered default and again as the first of the loop; COM2 then answers.
  CoreOptions o;
  o.programmerOn = {"COM1", "COM2"};
  AppCore& core = CreateCore(o);
  UnitFaults faults;
  faults.controlReplies[7] = 0x55;
  Unit("COM1").SetFaults(faults);
  std::filesystem::remove(PathOf("initip.INI"));
  std::filesystem::remove(PathOf("fIniStr.INI"));
  Dialogs().ClearLog();

  core.DiscoverProgrammer();

  EXPECT_EQ(Dialogs().Log(),
            (std::vector<std::string>{"message: " + kNotFound + "\n" + Wrong55("COM1"),
                                      "message: " + kNotFound + "\n" + Wrong55("COM1"),
                                      "message: " + kFound + "COM2"}));
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM2\r\n");
  EXPECT_EQ(ReadFile("initip.INI"), "[init]\r\nCOM=COM2\r\n");
  EXPECT_EQ(core.DefaultCom(), "COM2");
}

TEST_F(ShellDiscovery, MenuChoiceOfAnEmptyPortChangesNothingButTheName) {
  CoreOptions o;
  o.programmerOn = {"COM1"};
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
  AppCore& core = CreateCore(o);
  const std::string settings = ReadFile("initip.INI");
  const std::string project = ReadFile("fIniStr.INI");
  ASSERT_EQ(core.DefaultCom(), "COM1");
  Dialogs().ClearLog();

  ClickItem("COM21");

  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: " + kNotFound + "\n" + Silent("COM2")});
  EXPECT_EQ(core.DefaultCom(), "COM1");
  EXPECT_EQ(ReadFile("initip.INI"), settings);
  EXPECT_EQ(ReadFile("fIniStr.INI"), project);
  EXPECT_EQ(core.ComPort1().Name(), "COM2");
  EXPECT_TRUE(core.ComPort1().IsOpen());
}

TEST_F(ShellDiscovery, MenuChoiceOfTheProgrammersPortMovesTheMark) {
  CoreOptions o;
  o.programmerOn = {"COM1", "COM4"};
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
  AppCore& core = CreateCore(o);
  Dialogs().ClearLog();
  Unit("COM4").ClearEvents();

  ClickItem("COM41");

  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kFound + "COM4"});
  EXPECT_EQ(EventStrings(Unit("COM4").Events()),
            (std::vector<std::string>{"control 7 -> AA", "control 6 -> AA"}));
  EXPECT_EQ(core.DefaultCom(), "COM4");
  EXPECT_EQ(ReadFile("initip.INI"), "[init]\r\nCOM=COM4\r\n");
  // A menu choice does not touch the port remembered for the start-up search.
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM1\r\n");
}

TEST_F(ShellDiscovery, RememberedNonComNameIsNeverOpened) {
  // A device path in the working folder's file does not choose the device: it is not opened,
  // a note says so, and the search goes through COM1 to COM4.
  CoreOptions o;
  o.programmerOn = {"/dev/ttyV0", "COM2"};
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=/dev/ttyV0\r\n";
  AppCore& core = CreateCore(o);

  EXPECT_EQ(OpenCount("/dev/ttyV0"), 0);
  EXPECT_TRUE(Unit("/dev/ttyV0").Events().empty());
  EXPECT_EQ(OpenCount("COM1"), 1);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kFound + "COM2"});
  EXPECT_EQ(core.Status(1),
            "The port name \"/dev/ttyV0\" stored in fIniStr.INI is not a COM name and was not "
            "opened");
  EXPECT_EQ(core.DefaultCom(), "COM2");
}

TEST_F(ShellDiscovery, RememberedNonComNameIsNamedInTheNotFoundBox) {
  CoreOptions o;
  o.programmerOn = {};
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=/dev/pts/1\r\n";
  CreateCore(o);
  EXPECT_EQ(OpenCount("/dev/pts/1"), 0);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{
                                 "message: " + kNotFound + "\n" + Silent("COM1") + "\n" +
                                 Silent("COM2") + "\n" + Silent("COM3") + "\n" + Silent("COM4") +
                                 "\nThe port name \"/dev/pts/1\" stored in fIniStr.INI is "
                                 "not a COM name and was not opened"});
}

TEST_F(ShellDiscovery, RememberedNameThatCannotOpenStillLeadsThroughTheLoop) {
  CoreOptions o;
  o.programmerOn = {"COM4"};
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM9\r\n";
  AppCore& core = CreateCore(o);

  EXPECT_EQ(OpenCount("COM9"), 0);  // the open failed
  EXPECT_EQ(OpenCount("COM1"), 1);
  EXPECT_EQ(OpenCount("COM2"), 1);
  EXPECT_EQ(OpenCount("COM3"), 1);
  EXPECT_EQ(OpenCount("COM4"), 2);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kFound + "COM4"});
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM4\r\n");
  EXPECT_EQ(core.DefaultCom(), "COM4");
}

}  // namespace

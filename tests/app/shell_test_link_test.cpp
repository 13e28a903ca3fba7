// "Test link" and the Choice COM tips: probes timed against the veldrix-sim program paced at
// 19200 baud on a real pseudo-terminal, the silent unit, and where each COM item leads.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/script_runner.h"
#include "link/link_probe.h"
#include "platform/com_names.h"
#include "platform/posix_serial_port.h"
#include "sim/wire_trace.h"
#include "support/core_fixture.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace {

// "link: COM1 (/dev/pts/N) 50 probes, round trip min A ms, median B ms, max C ms; low latency
// n/a; latency timer n/a; 32 KB read about R s, write about W s" (a pty has neither setting).
const std::regex kLinkLine(
    "link: COM1 \\((/dev/pts/[0-9]+)\\) ([0-9]+) probes, round trip min ([0-9.]+) ms, median "
    "([0-9.]+) ms, max ([0-9.]+) ms; low latency n/a; latency timer n/a; 32 KB read about "
    "([0-9.]+) s, write about ([0-9.]+) s");

class ShellTestLink : public CoreFixture {
 protected:
  // COM1 is the simulator's pty; no other device of the machine is looked at.
  ComNameMap SimNames(const SimProcess& sim) {
    const std::string emptyRoot = WorkDir() + "/no-devices";
    std::filesystem::create_directories(emptyRoot);
    ComNameMap names(emptyRoot);
    names.SetOverride("COM1", sim.DevicePath());
    return names;
  }
};

void CheckLine(const std::string& line, const std::string& device, int probes) {
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, kLinkLine)) << line;
  EXPECT_EQ(m[1].str(), device);
  EXPECT_EQ(std::stoi(m[2].str()), probes);
  const double minMs = std::stod(m[3].str()), median = std::stod(m[4].str()),
               maxMs = std::stod(m[5].str());
  EXPECT_LE(minMs, median);
  EXPECT_LE(median, maxMs);
  // A paced unit answers no sooner than the probe's five bytes take on the wire, and a sound
  // line within twice that.
  const double wireMs = kProbeWireBytes * kLineByteUs / 1000.0;
  EXPECT_GE(median, wireMs) << line;
  EXPECT_LE(median, 2 * wireMs) << line;
  // The estimates lie between the bare wire time and what a turn-around of the measured size
  // adds: 32768 bytes are at least 17 s to write (two byte times each) and 17.9 s to read.
  const double read = std::stod(m[6].str()), write = std::stod(m[7].str());
  EXPECT_GE(write, 34.0);
  EXPECT_GE(read, 17.0);
  EXPECT_LT(read, write);
}

TEST_F(ShellTestLink, ProbesOnThePacedSimulator) {
  SimProcess sim(SimExe(), {});
  ComNameMap names = SimNames(sim);
  PosixSerialPort line(names);
  std::ostringstream trace;
  TracingPort port(line, trace);
  CreateCoreOn(port, nullptr, CoreOptions{});
  ASSERT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: Programmer is find successfully on COM1"});
  Dialogs().ClearLog();
  port.ClearEvents();

  ClickItem("TestLink1");

  ASSERT_EQ(Dialogs().Log().size(), 1u);
  const std::string box = Dialogs().Log()[0];
  ASSERT_EQ(box.rfind("message: Test link\n", 0), 0u) << box;
  CheckLine(box.substr(std::string("message: Test link\n").size()), sim.DevicePath(),
            kDefaultProbeCount);
  // On the wire: the probes and nothing else.
  EXPECT_EQ(EventStrings(port.Events()),
            std::vector<std::string>(kDefaultProbeCount, "control 7 -> AA"));
  EXPECT_TRUE(sim.Running());
}

TEST_F(ShellTestLink, ScriptPrintsOneLine) {
  SimProcess sim(SimExe(), {});
  ComNameMap names = SimNames(sim);
  PosixSerialPort port(names);
  int status = -1;
  const std::string printed = RunScriptOn(port, "test-link 20\n", &status);
  std::istringstream lines(printed);
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, rest, '\0');
  EXPECT_EQ(first, "message: Programmer is find successfully on COM1");
  CheckLine(second, sim.DevicePath(), 20);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(status, 0);
}

TEST_F(ShellTestLink, SilentUnitGivesTheTimeOut) {
  // The unit answers the start-up search (three control commands of two bytes), then nothing.
  SimProcess sim(SimExe(), {"--no-pace", "--setup", "silent=6"});
  ComNameMap names = SimNames(sim);
  PosixSerialPort port(names);
  AppCore& core = CreateCoreOn(port, nullptr, CoreOptions{});
  Dialogs().ClearLog();

  EXPECT_EQ(core.TestLink(5), "");
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: Out of Time"});
  EXPECT_EQ(core.Status(1), "Out of Time");
}

TEST_F(ShellTestLink, UnitThatGoesSilentPartWayKeepsWhatWasMeasured) {
  // The search's six bytes, then three probes of two bytes each are answered; the fourth is not.
  SimProcess sim(SimExe(), {"--no-pace", "--setup", "silent=12"});
  ComNameMap names = SimNames(sim);
  PosixSerialPort line(names);
  std::ostringstream trace;
  TracingPort port(line, trace);
  AppCore& core = CreateCoreOn(port, nullptr, CoreOptions{});
  Dialogs().ClearLog();

  EXPECT_EQ(core.TestLink(50), "");
  ASSERT_EQ(Dialogs().Log().size(), 1u);
  const std::regex partial(
      "message: link: COM1 \\(" + sim.DevicePath() +
      "\\) 3 of 50 answered, then no answer; round trip min ([0-9.]+) ms, median ([0-9.]+) ms, "
      "max ([0-9.]+) ms; low latency n/a; latency timer n/a; 32 KB read about [0-9.]+ s, write "
      "about [0-9.]+ s");
  std::smatch m;
  const std::string box = Dialogs().Log()[0];
  ASSERT_TRUE(std::regex_match(box, m, partial)) << box;
  EXPECT_LE(std::stod(m[1].str()), std::stod(m[2].str()));
  EXPECT_LE(std::stod(m[2].str()), std::stod(m[3].str()));
  EXPECT_EQ(core.Status(1), box.substr(std::string("message: ").size()));
  // The trace says how long the last wait lasted.
  EXPECT_TRUE(std::regex_search(trace.str(), std::regex("# no answer after [0-9]+ ms")))
      << trace.str();
}

TEST_F(ShellTestLink, WrongProbeReplyIsTheNotFoundMessage) {
  AppCore& core = CreateCore();
  UnitFaults faults;
  faults.controlReplies[7] = 0x55;
  Unit("COM1").SetFaults(faults);
  Unit("COM1").ClearEvents();
  Dialogs().ClearLog();

  EXPECT_EQ(core.TestLink(3), "");
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: Programmer was not found. Connect "
                                                      "programmer and choice COM port again."});
  EXPECT_EQ(EventStrings(Unit("COM1").Events()), std::vector<std::string>{"control 7 -> 55"});
}

TEST_F(ShellTestLink, ComItemsTellWhereTheyLead) {
  CoreOptions o;
  o.describePort = [](const std::string& com, const auto& texts) {
    if (com == "COM3") return "/dev/ttyUSB1 \u2014 " + texts("portMissing");
    return com == "COM2" ? std::string("/dev/ttyUSB0 \u2014 FT232R USB UART, serial A9XYZ") : "";
  };
  o.files["inilang.INI"] =
      "[init]\r\nLang=0\r\n[0]\r\nLang0=English\r\n[1]\r\nLang1=Deutsch\r\nportNoDevice=kein "
      "Gerät\r\nportMissing=fehlt\r\nTest link=Verbindung testen\r\n";
  AppCore& core = CreateCore(o);
  EXPECT_EQ(core.ComTips(),
            (std::vector<std::string>{"no device",
                                      "/dev/ttyUSB0 \u2014 FT232R USB UART, serial A9XYZ",
                                      "/dev/ttyUSB1 \u2014 no such device", "no device"}));
  EXPECT_EQ(core.Caption("TestLink1"), "Test link");
  // Captions stay as they are; the language file gives the tips and the new item its words.
  ClickItem("L1");
  EXPECT_EQ(core.Caption("COM11"), "COM1");
  EXPECT_EQ(core.ComTips(),
            (std::vector<std::string>{"kein Gerät",
                                      "/dev/ttyUSB0 \u2014 FT232R USB UART, serial A9XYZ",
                                      "/dev/ttyUSB1 \u2014 fehlt", "kein Gerät"}));
  EXPECT_EQ(core.Caption("TestLink1"), "Verbindung testen");
}

TEST_F(ShellTestLink, WithoutAWayToDescribePortsTheItemsHaveNoTips) {
  AppCore& core = CreateCore();
  EXPECT_EQ(core.ComTips(), std::vector<std::string>{});
}

}  // namespace

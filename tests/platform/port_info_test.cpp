// What the system tells about serial devices, against fake sysfs and proc trees, and the words
// for a port that cannot be opened.
#include "platform/port_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>

#include "platform/file_io.h"
#include "support/fake_sysfs.h"
#include "support/temp_dir.h"

using namespace veldrix;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Builds fake sysfs, dev and proc trees in temporary directories and checks the text the port code
// makes from them. Most tests pass the tree's root to the function they check, so the machine's
// real ports and processes do not matter. The listing and permission tests are tables of cases,
// while the others each build one situation. Failures to open are not provoked: the errno value is
// handed to DiagnoseOpenFailure, and PortProblemText turns the resulting PortProblem into words.
// Some tests fill in a PortProblem by hand to check the wording alone.
const char* const kById = "usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0";

// One tree and the complete listing expected from it. Paths are written with R because the
// temporary directory is not known when the table is built.
struct ListCase {
  const char* name;
  std::function<void(const FakeSysfs&)> build;
  std::vector<std::pair<std::string, std::string>> overrides;  // COM name, path below the root
  // The expected lines, with R standing for the root of the tree.
  std::vector<std::string> lines;
};
// GoogleTest finds this overload by argument type and uses it to show the parameter; otherwise it
// would print the struct's raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// Only the letter R is replaced, and the slash after it stays: with root /tmp/x, "COM1:
// R/dev/ttyS0" becomes "COM1: /tmp/x/dev/ttyS0". The search goes on behind the inserted root, so
// an "R/" inside the root itself is not replaced again. Any other "R/" in a line would be replaced
// too, so the cases must not contain one.
std::string WithRoot(std::string line, const std::string& root) {
  for (size_t at = line.find("R/"); at != std::string::npos; at = line.find("R/", at + root.size()))
    line.replace(at, 1, root);
  return line;
}

class PortListing : public ::testing::TestWithParam<ListCase> {};

TEST_P(PortListing, OneLinePerComName) {
  const ListCase& c = GetParam();
  TempDir dir;
  FakeSysfs tree(dir.Path());
  // Called before build, so that the case which adds nothing also has a prepared tree.
  tree.MakeEmpty();
  c.build(tree);
  ComNameMap names(dir.Path());
  for (const auto& [com, path] : c.overrides) names.SetOverride(com, WithRoot(path, dir.Path()));
  std::vector<std::string> expected;
  for (const std::string& line : c.lines) expected.push_back(WithRoot(line, dir.Path()));
  // The whole vectors are compared, so an extra, missing or reordered line fails as well.
  EXPECT_EQ(ListPortLines(names), expected);
}

// The last argument turns each case's name into the end of the test name, as in
// Trees/PortListing.OneLinePerComName/NothingAtAll. Names must therefore be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Trees, PortListing,
    ::testing::Values(
        ListCase{"UsbAdapterWithEverything",
                 [](const FakeSysfs& tree) {
                   // Only byId is set here; the ids, texts and driver in the expected line are the
                   // defaults of FakeUsbAdapter, so changing those defaults breaks this case.
                   FakeUsbAdapter a;
                   a.byId = kById;
                   tree.AddUsbAdapter(a, 1);
                 },
                 {},
                 {std::string("COM1: R/dev/ttyUSB0; by-id R/dev/serial/by-id/") + kById +
                      "; usb 0403:6001; FTDI; FT232R USB UART; serial A9XYZ; driver ftdi_sio; ok",
                  "COM2: none", "COM3: none", "COM4: none"}},
        ListCase{"AdapterWithoutSerialNumberBesideAnAcmModem",
                 [](const FakeSysfs& tree) {
                   FakeUsbAdapter a;
                   a.vendorId = "1a86";
                   a.productId = "7523";
                   a.manufacturer = "QinHeng";
                   a.product = "USB Serial";
                   // Without a serial number the "serial" part must vanish from the line
                   // altogether, as the by-id part does when no byId is set.
                   a.serial.reset();
                   a.driver = "ch341";
                   tree.AddUsbAdapter(a, 2);
                   FakeUsbAdapter m;
                   m.tty = "ttyACM0";
                   m.vendorId = "2341";
                   m.productId = "0043";
                   m.manufacturer = "Arduino";
                   m.product = "Uno";
                   m.serial = "7573";
                   m.driver = "cdc_acm";
                   m.latencyTimerMs.reset();
                   tree.AddUsbAdapter(m, 3);
                 },
                 {},
                 {"COM1: R/dev/ttyUSB0; usb 1a86:7523; QinHeng; USB Serial; driver ch341; ok",
                  "COM2: R/dev/ttyACM0; usb 2341:0043; Arduino; Uno; serial 7573; driver "
                  "cdc_acm; ok",
                  "COM3: none", "COM4: none"}},
        ListCase{"OnBoardUartOnlyWhereAChipIs",
                 [](const FakeSysfs& tree) {
                   tree.AddOnBoard("ttyS0", true);
                   // No chip is behind ttyS1, so it gets no COM name and leaves no gap: ttyS2
                   // moves up to COM2.
                   tree.AddOnBoard("ttyS1", false);
                   tree.AddOnBoard("ttyS2", true);
                 },
                 {},
                 {"COM1: R/dev/ttyS0; driver serial8250; ok",
                  "COM2: R/dev/ttyS2; driver serial8250; ok", "COM3: none", "COM4: none"}},
        ListCase{"NothingAtAll",
                 [](const FakeSysfs&) {},
                 {},
                 {"COM1: none", "COM2: none", "COM3: none", "COM4: none"}},
        ListCase{"ByIdOverrideAndANameBeyondFour",
                 [](const FakeSysfs& tree) {
                   // COM2 is pointed at the adapter that COM1 already has, so one device appears
                   // under both names. COM7 is listed because it has an override, while COM5 and
                   // COM6, which have none, are left out. Its device does not exist, which reads
                   // "no such device" and not "none".
                   FakeUsbAdapter a;
                   a.byId = kById;
                   tree.AddUsbAdapter(a, 1);
                 },
                 {{"COM2", std::string("R/dev/serial/by-id/") + kById}, {"COM7", "R/dev/ttyUSB9"}},
                 {std::string("COM1: R/dev/ttyUSB0; by-id R/dev/serial/by-id/") + kById +
                      "; usb 0403:6001; FTDI; FT232R USB UART; serial A9XYZ; driver ftdi_sio; ok",
                  // A by-id name also names the kernel device it leads to.
                  std::string("COM2: R/dev/serial/by-id/") + kById +
                      " (R/dev/ttyUSB0); by-id R/dev/serial/by-id/" + kById +
                      "; usb 0403:6001; FTDI; FT232R USB UART; serial A9XYZ; driver ftdi_sio; ok",
                  "COM3: none", "COM4: none", "COM7: R/dev/ttyUSB9; no such device"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PortFacts, AdapterFactsAndSummary) {
  TempDir dir;
  FakeSysfs tree(dir.Path());
  FakeUsbAdapter a;
  a.byId = kById;
  a.latencyTimerMs = 16;
  // The 4 reappears in the device's path below as 1-4, so two adapters in one tree need different
  // numbers.
  tree.AddUsbAdapter(a, 4);
  const std::string device = dir.File("dev/ttyUSB0");
  const DeviceFacts f = DescribeDevice(device, dir.Path());
  EXPECT_EQ(f.latencyTimerMs, 16);
  // Both sides are made canonical because the file may be reached through symbolic links in the
  // tree. canonical throws when a path does not exist, so this also proves that the file is there.
  EXPECT_EQ(std::filesystem::canonical(f.latencyTimerFile),
            std::filesystem::canonical(
                dir.File("sys/devices/pci0000:00/usb1/1-4/1-4:1.0/ttyUSB0/latency_timer")));
  EXPECT_EQ(DeviceSummary(device, dir.Path()), device + " \u2014 FT232R USB UART, serial A9XYZ");
  EXPECT_EQ(DeviceSummary("", dir.Path()), "no device");
  EXPECT_EQ(DeviceSummary(dir.File("dev/ttyUSB5"), dir.Path()),
            dir.File("dev/ttyUSB5") + " \u2014 no such device");
  // A translated text replaces the English one.
  EXPECT_EQ(DeviceSummary("", dir.Path(), [](const char*) { return std::string("kein Gerät"); }),
            "kein Gerät");
}

TEST(PortFacts, HoldersAndKnownGrabbersFromProc) {
  TempDir dir;
  FakeSysfs tree(dir.Path());
  tree.AddUsbAdapter(FakeUsbAdapter{}, 1);
  const std::string device = dir.File("dev/ttyUSB0");
  // Three processes for three situations: 812 has the device open, 900 has another device open,
  // and 901 has none open.
  tree.AddProcess(812, "ModemManager", device);
  tree.AddProcess(900, "bash", dir.File("dev/ttyS9"));
  tree.AddProcess(901, "brltty");
  EXPECT_EQ(FindHolders(device, dir.Path()), (std::vector<PortHolder>{{812, "ModemManager"}}));
  // This list goes by program name and not by open files: brltty is in it although it holds
  // nothing, and bash is not.
  EXPECT_EQ(RunningGrabbers(dir.Path()),
            (std::vector<PortHolder>{{812, "ModemManager"}, {901, "brltty"}}));
  EXPECT_EQ(AccessState(device, dir.Path()), "busy (pid 812 ModemManager)");

  const std::string seen = PortProblemText(DiagnoseOpenFailure("COM1", device, EBUSY, dir.Path()));
  EXPECT_THAT(seen, HasSubstr("COM1 (" + device +
                              "): busy: in use by ModemManager (pid 812); "
                              "ModemManager probes USB serial adapters"));
  // Once a real holder is found, programs that are merely running must not be named as suspects.
  EXPECT_THAT(seen, Not(HasSubstr("brltty")));
}

TEST(PortFacts, BusyWithoutAVisibleHolderNamesTheRunningGrabbers) {
  TempDir dir;
  FakeSysfs tree(dir.Path());
  tree.AddUsbAdapter(FakeUsbAdapter{}, 1);
  tree.AddProcess(901, "brltty");
  const std::string device = dir.File("dev/ttyUSB0");
  // No process in this tree has the device open, so the text can only say that brltty may hold it.
  EXPECT_EQ(PortProblemText(DiagnoseOpenFailure("COM2", device, EBUSY, dir.Path())),
            "COM2 (" + device + "): busy: brltty (pid 901) is running and may hold it; " +
                EnglishPortText("portHintBrltty"));
  TempDir empty;
  FakeSysfs(empty.Path()).MakeEmpty();
  // The device path still belongs to the first tree, but processes are looked up in the empty one.
  // With neither a holder nor a known grabber the general wording is left.
  EXPECT_EQ(PortProblemText(DiagnoseOpenFailure("COM2", device, EBUSY, empty.Path())),
            "COM2 (" + device + "): busy: another program holds it open");
}

// Falls back to the number when the user id has no account entry, as can happen in a container.
// The result must match the name in the usermod advice.
std::string LoginName() {
  if (passwd* p = ::getpwuid(::getuid())) return p->pw_name;
  return std::to_string(::getuid());
}

struct PermissionCase {
  const char* name;
  mode_t mode;
  bool groupAdvice;  // the group may read and write: the advice names it
};
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class PortPermission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PortPermission, AdviceFitsTheDevicesMode) {
  const PermissionCase& c = GetParam();
  TempDir dir;
  const std::string device = dir.File("ttyUSB0");
  // A plain file stands in for the device. As EACCES is passed in directly, no open has to fail,
  // and the test also works for root, whom file modes do not stop.
  WriteFileAtomically(device, "");
  ASSERT_EQ(::chmod(device.c_str(), c.mode), 0);
  struct stat st {};
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  // The group is read back from the file, since a new file may take its group from the directory
  // and not from the user. The name is copied into a string at once because later getgrgid calls
  // may overwrite the library's buffer.
  const std::string group = ::getgrgid(st.st_gid) ? ::getgrgid(st.st_gid)->gr_name
                                                  : std::to_string(st.st_gid);
  const std::string owner = ::getpwuid(st.st_uid) ? ::getpwuid(st.st_uid)->pw_name
                                                  : std::to_string(st.st_uid);
  const std::string text = PortProblemText(DiagnoseOpenFailure("COM1", device, EACCES));
  // Joining the group helps only if the group may both read and write: 0660 allows that, while
  // 0640 lets it only read and 0600 gives it nothing. In those two cases the text states owner,
  // group and mode and must not suggest usermod.
  if (c.groupAdvice) {
    EXPECT_EQ(text, "COM1 (" + device + "): permission denied; add yourself to the " + group +
                        " group: sudo usermod -aG " + group + " " + LoginName() +
                        ", then log in again");
  } else {
    EXPECT_THAT(text, HasSubstr("COM1 (" + device + "): permission denied; the device belongs to " +
                                owner + " (group " + group + ") with mode "));
    EXPECT_THAT(text, Not(HasSubstr("usermod")));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PortPermission,
                         ::testing::Values(PermissionCase{"GroupReadWrite", 0660, true},
                                           PermissionCase{"GroupReadOnly", 0640, false},
                                           PermissionCase{"OwnerOnly", 0600, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PortPermission, ModeIsShownAsLsDoes) {
  TempDir dir;
  const std::string device = dir.File("ttyS0");
  WriteFileAtomically(device, "");
  ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
  // The first character is the file type, "-" for this plain file, followed by three for each of
  // owner, group and others: 0600 gives "rw-", "---" and "---".
  EXPECT_EQ(DiagnoseOpenFailure("COM1", device, EACCES).mode, "-rw-------");
}

TEST(PortTexts, TranslatedPatternsAreFilledIn) {
  PortProblem p;
  p.fault = PortFault::Busy;
  p.name = "COM1";
  p.device = "/dev/ttyUSB0";
  p.holders = {{812, "ModemManager"}};
  p.holdersSeen = true;
  // Only two keys are translated; the others fall back to English, so a text that asks for a
  // further key still gets words. All returns must have the same type, because the lambda's return
  // type is deduced.
  auto german = [](const char* key) {
    if (std::string(key) == "portBusyBy") return std::string("belegt von %1 (PID %2)");
    if (std::string(key) == "portHintModemManager") return std::string("ModemManager anhalten");
    return EnglishPortText(key);
  };
  EXPECT_EQ(PortProblemText(p, german),
            "COM1 (/dev/ttyUSB0): belegt von ModemManager (PID 812); ModemManager anhalten");
  // The numbers choose the value, whatever their order in the pattern: %2 gives "b" and %1 gives
  // "a". %3 has no value and becomes empty, which leaves the dash at the end.
  EXPECT_EQ(FillIn("%2-%1-%3", {"a", "b"}), "b-a-");
}

}  // namespace

namespace {

// Newer kernels put the serial core's "port" device between an on-board tty and its UART: the
// listing names the UART's driver, or no driver at all, never "port".
TEST(PortFacts, SerialCorePortDeviceNamesTheUartsDriver) {
  namespace fs = std::filesystem;
  for (const bool uartHasDriver : {true, false}) {
    TempDir dir;
    FakeSysfs tree(dir.Path());
    tree.MakeEmpty();
    // The tree is made by hand to get the extra level: the port's directory lies inside the
    // UART's, and each can have a driver link of its own.
    const std::string uart = dir.File("sys/devices/platform/serial8250/serial8250:0");
    const std::string port = uart + "/serial8250:0.0";
    fs::create_directories(port);
    fs::create_directories(dir.File("sys/bus/serial-base/drivers/port"));
    fs::create_directories(dir.File("sys/bus/platform/drivers/serial8250"));
    // This is the trap: the tty's device link leads to the port, so the first driver link met on
    // the way up says "port". The right name is one directory higher.
    fs::create_symlink(dir.File("sys/bus/serial-base/drivers/port"), port + "/driver");
    if (uartHasDriver)
      fs::create_symlink(dir.File("sys/bus/platform/drivers/serial8250"), uart + "/driver");
    fs::create_directories(dir.File("sys/class/tty/ttyS0"));
    fs::create_symlink(port, dir.File("sys/class/tty/ttyS0/device"));
    WriteFileAtomically(dir.File("sys/class/tty/ttyS0/type"), "4\n");
    WriteFileAtomically(dir.File("dev/ttyS0"), "");
    const DeviceFacts f = DescribeDevice(dir.File("dev/ttyS0"), dir.Path());
    EXPECT_EQ(f.driver, uartHasDriver ? "serial8250" : "") << uartHasDriver;
    // With no driver to name, the summary is the bare path, without a dash.
    EXPECT_EQ(DeviceSummary(dir.File("dev/ttyS0"), dir.Path()),
              uartHasDriver ? dir.File("dev/ttyS0") + " \u2014 serial8250" : dir.File("dev/ttyS0"));
  }
}

// Several holders: "busy:" is said once, then each holder.
TEST(PortFacts, BusyIsSaidOncePerLine) {
  TempDir dir;
  FakeSysfs tree(dir.Path());
  tree.AddUsbAdapter(FakeUsbAdapter{}, 1);
  const std::string device = dir.File("dev/ttyUSB0");
  tree.AddProcess(812, "ModemManager", device);
  tree.AddProcess(900, "minicom", device);
  // Both holders are named, in the order of their pids here, but only the hint for ModemManager
  // follows.
  EXPECT_EQ(PortProblemText(DiagnoseOpenFailure("COM1", device, EBUSY, dir.Path())),
            "COM1 (" + device + "): busy: in use by ModemManager (pid 812), minicom (pid 900); " +
                EnglishPortText("portHintModemManager"));
}

}  // namespace

namespace {

// A user already in the device's group whose session started before is told to log in again,
// not to run usermod.
TEST(PortFacts, GroupOfTheAccountButNotOfTheSessionAsksForANewLogin) {
  // Filled in by hand, so the wording does not depend on the groups of the account that runs the
  // test.
  PortProblem p;
  p.fault = PortFault::Permission;
  p.name = "COM1";
  p.device = "/dev/ttyUSB0";
  p.user = "ann";
  p.group = "dialout";
  p.groupMayUse = true;
  p.groupNeedsLogin = true;
  EXPECT_EQ(PortProblemText(p),
            "COM1 (/dev/ttyUSB0): permission denied; you are in the dialout group, but this "
            "session started before you were added: log out and in again (or run: newgrp "
            "dialout)");
  // Only this flag changes between the two checks, so it alone decides between the advice to log
  // in again and the usermod command.
  p.groupNeedsLogin = false;
  EXPECT_EQ(PortProblemText(p),
            "COM1 (/dev/ttyUSB0): permission denied; add yourself to the dialout group: sudo "
            "usermod -aG dialout ann, then log in again");
}

}  // namespace

// A port that cannot be opened, through the real PosixSerialPort: the not-found box of the
// start-up search and of a port choice, the error report of an operation and the script output
// all name the port and say why, never "Unknown Error!".
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/script_runner.h"
#include "platform/file_io.h"
#include "platform/posix_serial_port.h"
#include "support/core_fixture.h"
#include "support/port_holder.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

const std::string kNotFound =
    "Programmer was not found. Connect programmer and choice COM port again.";
const std::string kUnknown = "Unknown Error! Stop All Operation!";
const std::string kUnmapped =
    ": no serial device is mapped to this name (COM1 to COM4 are the first four serial devices "
    "found: USB adapters, then on-board ports); map one with --port ";

std::string Unmapped(const std::string& name) {
  return name + " (none)" + kUnmapped + name + "=/dev/serial/by-id/...";
}

// What COM1 meets; the other three names lead nowhere (an empty device tree).
struct FailureCase {
  const char* name;
  // Returns the device COM1 is mapped to and the expected reason; may leave something running
  // (a holder) in keep for the length of the test.
  std::function<std::pair<std::string, std::string>(const TempDir& dir,
                                                    std::vector<std::shared_ptr<void>>& keep)>
      prepare;
  bool asUserOnly = false;  // root is never refused: the case is skipped for root
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kCases[] = {
    {"MissingPath",
     [](const TempDir& dir, auto&) {
       return std::pair{dir.File("ttyUSB7"), std::string("no such device")};
     }},
    {"DevNull",
     [](const TempDir&, auto&) {
       return std::pair{std::string("/dev/null"),
                        std::string("not a serial device (not a terminal)")};
     }},
    {"RegularFile",
     [](const TempDir& dir, auto&) {
       WriteFileAtomically(dir.File("firmware.hex"), ":00000001FF\r\n");
       return std::pair{dir.File("firmware.hex"),
                        std::string("not a serial device (not a terminal)")};
     }},
    {"PtyHeldByAnotherProcess",
     [](const TempDir&, std::vector<std::shared_ptr<void>>& keep) {
       auto pty = std::make_shared<PtyPair>();
       auto holder = std::make_shared<ExclusiveHolder>(pty->SlavePath());
       keep.push_back(pty);
       keep.push_back(holder);
       return std::pair{pty->SlavePath(), "busy: in use by " + holder->Name() + " (pid " +
                                              std::to_string(holder->Pid()) + ")"};
     }},
    {"NoPermission",
     [](const TempDir& dir, auto&) {
       const std::string path = dir.File("ttyUSB0");
       WriteFileAtomically(path, "");
       ::chmod(path.c_str(), 0);
       const std::string me = ::getpwuid(::getuid())->pw_name;
       const std::string group = ::getgrgid(::getgid())->gr_name;
       return std::pair{path, "permission denied; the device belongs to " + me + " (group " +
                                  group + ") with mode ----------, which gives " + me +
                                  " no access: ask the administrator for a udev rule that "
                                  "gives it to the dialout group"};
     },
     true},
};

class ShellPortFailure : public CoreFixture, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void SetUp() override {
    if (GetParam().asUserOnly && ::geteuid() == 0) GTEST_SKIP() << "root is never refused";
    std::filesystem::create_directories(tree_.File("dev"));
    auto [device, reason] = GetParam().prepare(tree_, keep_);
    device_ = device;
    reason_ = "COM1 (" + device + "): " + reason;
    checkBytes_ = std::filesystem::is_regular_file(device) && ::access(device.c_str(), R_OK) == 0;
    if (checkBytes_) fileBefore_ = ReadWholeFile(device);
  }
  void TearDown() override {
    if (checkBytes_) {
      EXPECT_EQ(ReadWholeFile(device_), fileBefore_) << "the file was written to";
    }
  }
  ComNameMap Names() const {
    ComNameMap names(tree_.Path());
    names.SetOverride("COM1", device_);
    return names;
  }

  TempDir tree_;
  std::vector<std::shared_ptr<void>> keep_;
  WithoutAdminCapability likeAUser_;
  std::string device_, reason_, fileBefore_;
  bool checkBytes_ = false;
};

TEST_P(ShellPortFailure, BoxesAndReportSayWhy) {
  PosixSerialPort port(Names());
  AppCore& core = CreateCoreOn(port, nullptr, CoreOptions{});
  // The search tried COM1 twice (remembered default, then the loop): it is named once; the
  // names that lead to no device are summed up on one line at the end.
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kNotFound + "\n" + reason_ +
                                                      "\nCOM2-COM4: no device"});
  Dialogs().ClearLog();

  // A menu choice of a name without a device says how to map one.
  ClickItem("COM21");
  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: " + kNotFound + "\n" + Unmapped("COM2")});
  Dialogs().ClearLog();

  ClickItem("COM11");
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kNotFound + "\n" + reason_});
  Dialogs().ClearLog();

  core.RunOperation([] { ADD_FAILURE() << "the operation ran on a port that did not open"; });
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + reason_});
  EXPECT_EQ(core.Status(1), reason_);
  Dialogs().ClearLog();
  // The reason belongs to that operation: the next report without one is the unknown error.
  core.ReportError();
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kUnknown});
}

TEST_P(ShellPortFailure, ScriptOutputSaysWhy) {
  PosixSerialPort port(Names());
  int status = -1;
  const std::string printed = RunScriptOn(port, "com COM1\nflash 24C02\nread-buffer\n", &status);
  // Every failure prints as an error line.
  const std::string expected =
      "error: " + kNotFound + "\nerror: " + reason_ + "\nerror: COM2-COM4: no device" +
      "\nerror: " + kNotFound + "\nerror: " + reason_ + "\nerror: " + reason_ +
      "\nstatus: " + reason_ + "\nscript: line 3: stopped after an error\n";
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellPortFailure, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// Ports that open but where the unit does not answer as it should, through the real
// PosixSerialPort on pseudo-terminals: a silent line, the simulator answering wrongly or going
// silent part-way, a line another process holds (merely open, locked, or marked exclusive). The
// start-up box and the script lines are compared whole; the port listing must say what the open
// does. Also: a stored name that is not a COM name is never opened, and the trace is written as
// it happens and reports when it cannot be written.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/port_doctor.h"
#include "platform/port_info.h"
#include "platform/posix_serial_port.h"
#include "support/core_fixture.h"
#include "support/port_holder.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/veldrix_process.h"

using namespace veldrix;

namespace {

const std::string kNotFound =
    "Programmer was not found. Connect programmer and choice COM port again.";
const std::string kSilent =
    "no answer in 1.0 s: is the unit powered, cabled to this port, set to 19200 baud?";
const std::string kWrong55 =
    "answered 55 where AA was expected: another device, or a wrong baud rate";
const std::string kThenSilent =
    "answered, then no answer in 1.0 s: is the cable loose, or did the unit reset?";

std::string Comm(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// What COM1 leads to; COM2 to COM4 lead to no device.
struct Line {
  std::string device;
  std::vector<std::shared_ptr<void>> keep;
};

struct DoctorCase {
  const char* name;
  std::function<Line()> prepare;
  // The reason of COM1 given its device and the line; boxesDuringSearch: the not-found boxes
  // SelectPort shows for a port that answered wrongly (once per try of COM1).
  std::function<std::string(const Line&)> reason;
  int boxesDuringSearch = 0;
  // Runs without the administrator's capability, as an ordinary user is refused an exclusive
  // line (nothing changes for an ordinary user).
  bool likeAUser = false;
};
void PrintTo(const DoctorCase& c, std::ostream* os) { *os << c.name; }

Line SimLine(const std::string& setup) {
  auto sim = std::make_shared<SimProcess>(SimExe(), std::vector<std::string>{"--setup", setup});
  Line line{sim->DevicePath(), {sim}};
  return line;
}

std::string AlsoOpenInSim(const Line& line) {
  const auto* sim = static_cast<const SimProcess*>(line.keep[0].get());
  return "; also open in " + Comm(sim->Pid()) + " (pid " + std::to_string(sim->Pid()) + ")";
}

Line HeldPty(HoldMode mode) {
  auto pty = std::make_shared<PtyPair>();
  auto holder = std::make_shared<ExclusiveHolder>(pty->SlavePath(), mode);
  return Line{pty->SlavePath(), {pty, holder}};
}

std::string HolderOf(const Line& line) {
  const auto* h = static_cast<const ExclusiveHolder*>(line.keep[1].get());
  return h->Name() + " (pid " + std::to_string(h->Pid()) + ")";
}

const DoctorCase kCases[] = {
    {"SilentLine",
     [] {
       auto pty = std::make_shared<PtyPair>();
       return Line{pty->SlavePath(), {pty}};
     },
     [](const Line&) { return kSilent; }},
    {"WrongAnswer", [] { return SimLine("control=7:55"); },
     [](const Line& l) { return kWrong55 + AlsoOpenInSim(l); }, 2},
    {"AnsweredThenSilent", [] { return SimLine("silent=1"); },
     [](const Line& l) { return kThenSilent + AlsoOpenInSim(l); }},
    // Open without a lock or an exclusive mark: the open succeeds, the holder is named.
    {"HeldWithoutALock", [] { return HeldPty(HoldMode::Plain); },
     [](const Line& l) { return kSilent + "; also open in " + HolderOf(l); }},
    {"HeldWithALock", [] { return HeldPty(HoldMode::Locked); },
     [](const Line& l) { return "busy: in use by " + HolderOf(l); }},
    {"HeldWithoutALockLikeAUser", [] { return HeldPty(HoldMode::Plain); },
     [](const Line& l) { return kSilent + "; also open in " + HolderOf(l); }, 0, true},
    {"HeldWithALockLikeAUser", [] { return HeldPty(HoldMode::Locked); },
     [](const Line& l) { return "busy: in use by " + HolderOf(l); }, 0, true},
    // The exclusive mark stops everyone but the administrator; the administrator's open
    // succeeds and the holder is named beside the silence.
    {"HeldExclusive", [] { return HeldPty(HoldMode::Exclusive); },
     [](const Line& l) {
       return ::geteuid() == 0 ? kSilent + "; also open in " + HolderOf(l)
                               : "busy: in use by " + HolderOf(l);
     }},
    {"HeldExclusiveLikeAUser", [] { return HeldPty(HoldMode::Exclusive); },
     [](const Line& l) { return "busy: in use by " + HolderOf(l); }, 0, true},
};

class PortDoctor : public CoreFixture, public ::testing::WithParamInterface<DoctorCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tree_.File("dev"));
    line_ = GetParam().prepare();
    reason_ = "COM1 (" + line_.device + "): " + GetParam().reason(line_);
    if (GetParam().likeAUser) likeAUser_ = std::make_unique<WithoutAdminCapability>();
  }
  ComNameMap Names() const {
    ComNameMap names(tree_.Path());
    names.SetOverride("COM1", line_.device);
    return names;
  }
  TempDir tree_;
  Line line_;
  std::string reason_;
  std::unique_ptr<WithoutAdminCapability> likeAUser_;
};

TEST_P(PortDoctor, StartUpBoxNamesThePortAndWhy) {
  PosixSerialPort port(Names());
  AppCore& core = CreateCoreOn(port, nullptr, CoreOptions{});
  std::vector<std::string> expected(static_cast<size_t>(GetParam().boxesDuringSearch),
                                    "message: " + kNotFound + "\n" + reason_);
  expected.push_back("message: " + kNotFound + "\n" + reason_ + "\nCOM2-COM4: no device");
  EXPECT_EQ(Dialogs().Log(), expected);
  // The port in use is the one in bold, and an operation names it.
  EXPECT_EQ(core.DefaultCom(), "COM1");
  EXPECT_EQ(core.ComPort1().Name(), "COM1");
}

TEST_P(PortDoctor, ScriptPrintsTheSameLinesAsErrors) {
  PosixSerialPort port(Names());
  int status = -1;
  const std::string printed = RunScriptOn(port, "flash 24C02\n", &status);
  std::string expected;
  for (int i = 0; i < GetParam().boxesDuringSearch; ++i)
    expected += "error: " + kNotFound + "\nerror: " + reason_ + "\n";
  expected += "error: " + kNotFound + "\nerror: " + reason_ + "\nerror: COM2-COM4: no device\n";
  EXPECT_EQ(printed.substr(0, expected.size()), expected) << printed;
  EXPECT_EQ(status, 0) << printed;
}

INSTANTIATE_TEST_SUITE_P(Cases, PortDoctor, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --list-ports says what the open meets, for each way of holding the line: busy exactly when
// the program's own open is refused as busy. Run with the administrator's capability and
// without it (as an ordinary user is refused an exclusive line).
struct HoldCase {
  const char* name;
  HoldMode mode;
  bool asUser;
};
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class ListingAgreesWithOpen : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ListingAgreesWithOpen, ForEachHolder) {
  const HoldCase& c = GetParam();
  PtyPair pty;
  ExclusiveHolder holder(pty.SlavePath(), c.mode);
  std::unique_ptr<WithoutAdminCapability> user;
  if (c.asUser) user = std::make_unique<WithoutAdminCapability>();
  const bool privileged = ::geteuid() == 0 && !c.asUser;

  const std::string listed = AccessState(pty.SlavePath());
  ComNameMap names;
  names.SetOverride("COM1", pty.SlavePath());
  PosixSerialPort port(names);
  port.SetName("COM1");
  std::string opened = "ok";
  try {
    port.Open();
    port.Close();
  } catch (const PortOpenError& e) {
    opened = PortProblemText(e.Problem());
  }
  const std::string who = holder.Name() + " (pid " + std::to_string(holder.Pid()) + ")";
  const bool busy = c.mode == HoldMode::Locked || (c.mode == HoldMode::Exclusive && !privileged);
  if (busy) {
    EXPECT_EQ(listed, "busy (pid " + std::to_string(holder.Pid()) + " " + holder.Name() + ")");
    EXPECT_EQ(opened, "COM1 (" + pty.SlavePath() + "): busy: in use by " + who);
  } else {
    EXPECT_EQ(listed, "ok; also open in " + who);
    EXPECT_EQ(opened, "ok");
  }
  // "busy:" once per line.
  EXPECT_EQ(opened.find("busy:"), opened.rfind("busy:"));
}

INSTANTIATE_TEST_SUITE_P(Holders, ListingAgreesWithOpen,
                         ::testing::Values(HoldCase{"Plain", HoldMode::Plain, false},
                                           HoldCase{"Locked", HoldMode::Locked, false},
                                           HoldCase{"Exclusive", HoldMode::Exclusive, false},
                                           HoldCase{"PlainAsUser", HoldMode::Plain, true},
                                           HoldCase{"LockedAsUser", HoldMode::Locked, true},
                                           HoldCase{"ExclusiveAsUser", HoldMode::Exclusive, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The simulator keeps its own side of the line open without a lock: its pty is listed as one
// that opens, with the simulator named, and it does open.
TEST(ListingOfTheSimulator, OpensAndNamesTheSimulator) {
  SimProcess sim(SimExe(), {"--no-pace"});
  EXPECT_EQ(AccessState(sim.DevicePath()),
            "ok; also open in " + Comm(sim.Pid()) + " (pid " + std::to_string(sim.Pid()) + ")");
  ComNameMap names;
  names.SetOverride("COM1", sim.DevicePath());
  PosixSerialPort port(names);
  port.SetName("COM1");
  EXPECT_NO_THROW(port.Open());
}

// Names without a device are summed up: neighbours as a range, in number order, each once.
TEST(NoDeviceLine, SumsUpTheNames) {
  const struct {
    std::vector<std::string> names;
    const char* line;
  } cases[] = {{{}, ""},
               {{"COM3"}, "COM3: no device"},
               {{"COM2", "COM3", "COM4"}, "COM2-COM4: no device"},
               {{"COM2", "COM4"}, "COM2, COM4: no device"},
               {{"COM7", "COM4", "COM2", "COM3", "COM3"}, "COM2-COM4, COM7: no device"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NoDeviceLine(c.names, EnglishPortText), c.line) << c.line;
  }
}

// The same agreement for an ordinary user, run as the user nobody in a child process: the
// holder (root) is not visible to that user, so the listing must open the line to tell.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ListingAgreesWithOpenAsNobody : public ::testing::TestWithParam<HoldMode> {};

TEST_P(ListingAgreesWithOpenAsNobody, ForEachHolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming the user nobody needs root";
  constexpr uid_t kNobody = 65534;
  PtyPair pty;
  ExclusiveHolder holder(pty.SlavePath(), GetParam());
  ASSERT_EQ(::chown(pty.SlavePath().c_str(), kNobody, kNobody), 0);
  // Exit code: 1 = listed busy, 2 = the open refused as busy, 4 = the open failed otherwise.
  const int code = InChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      return 100;
    int result = AccessState(pty.SlavePath()).rfind("busy", 0) == 0 ? 1 : 0;
    ComNameMap names;
    names.SetOverride("COM1", pty.SlavePath());
    PosixSerialPort port(names);
    port.SetName("COM1");
    try {
      port.Open();
      port.Close();
    } catch (const PortOpenError& e) {
      result |= e.Problem().fault == PortFault::Busy ? 2 : 4;
    } catch (...) {
      result |= 4;
    }
    return result;
  });
  ASSERT_NE(code, 100) << "could not become nobody";
  const bool busy = GetParam() != HoldMode::Plain;
  EXPECT_EQ(code, busy ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Holders, ListingAgreesWithOpenAsNobody,
                         ::testing::Values(HoldMode::Plain, HoldMode::Locked, HoldMode::Exclusive),
                         [](const auto& p) {
                           return std::string(p.param == HoldMode::Plain    ? "Plain"
                                              : p.param == HoldMode::Locked ? "Locked"
                                                                            : "Exclusive");
                         });

// After a search that found nothing, an operation names the port shown in bold; a port error in
// status panel 1 goes once an operation or Test link succeeds.
class ChosenPort : public CoreFixture {};

TEST_F(ChosenPort, FailureNamesTheBoldPortAndSuccessDropsIt) {
  CoreOptions o;
  o.programmerOn = {};
  AppCore& core = CreateCore(o);
  ASSERT_EQ(core.DefaultCom(), "COM1");
  EXPECT_EQ(core.ComPort1().Name(), "COM1");
  Dialogs().ClearLog();
  core.ComPort1().SetName("COM9");  // a name that does not open
  core.RunOperation([] {});
  ASSERT_EQ(Dialogs().Log().size(), 1u);
  const std::string reason = core.Status(1);
  EXPECT_EQ(Dialogs().Log()[0], "message: " + reason);
  EXPECT_NE(reason.find("COM9"), std::string::npos) << reason;
  // The line works again: the stale error goes.
  core.ComPort1().SetName("COM1");
  core.RunOperation([] {});
  EXPECT_EQ(core.Status(1), "");
  // Another status text is not touched by a later success.
  core.SetStatus(1, "All operation: OK");
  core.RunOperation([] {});
  EXPECT_EQ(core.Status(1), "All operation: OK");
}

// The reasons follow the language: the shipped file's Russian and German texts.
TEST_F(ChosenPort, ReasonsFollowTheLanguage) {
  std::ifstream in(std::string(VELDRIX_DATA) + "/inilang.INI", std::ios::binary);
  const std::string shipped((std::istreambuf_iterator<char>(in)), {});
  const struct {
    const char* lang;
    const char* silent;
  } cases[] = {{"1",
                "COM1: \u043d\u0435\u0442 \u043e\u0442\u0432\u0435\u0442\u0430 \u0437\u0430 1.0 "
                "\u0441"},
               {"2", "COM1: keine Antwort in 1.0 s"}};
  for (const auto& c : cases) {
    CoreOptions o;
    o.programmerOn = {};
    std::string file = shipped;
    const std::string init = "[init]\r\nLang=0\r\n";
    const size_t at = file.find(init);
    ASSERT_NE(at, std::string::npos);
    file.replace(at, init.size(), "[init]\r\nLang=" + std::string(c.lang) + "\r\n");
    o.files["inilang.INI"] = file;
    CreateCore(o);
    ASSERT_EQ(Dialogs().Log().size(), 1u);
    EXPECT_NE(Dialogs().Log()[0].find(c.silent), std::string::npos) << Dialogs().Log()[0];
    EXPECT_EQ(Dialogs().Log()[0].find("no answer"), std::string::npos) << Dialogs().Log()[0];
    Dialogs().ClearLog();
  }
}

// A device path stored as the remembered port is never opened: the terminal behind it gets no
// byte; the note names it.
class StoredName : public CoreFixture {};

TEST_F(StoredName, NonComNameIsNotOpened) {
  PtyPair terminal;
  TempDir tree;
  std::filesystem::create_directories(tree.File("dev"));
  ComNameMap names(tree.Path());
  PosixSerialPort port(names);
  CoreOptions o;
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=" + terminal.SlavePath() + "\r\n";
  CreateCoreOn(port, nullptr, o);
  EXPECT_EQ(terminal.Received(), "");
  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: " + kNotFound + "\nCOM1-COM4: no device\n" +
                                     "The port name \"" + terminal.SlavePath() +
                                     "\" stored in fIniStr.INI is not a COM name and was not "
                                     "opened"});
}

// ---- the trace as a process ------------------------------------------------------------------

// A working directory with the demo monitor program, which start-up loads before the search.
void WithMonitor(const TempDir& dir) {
  std::filesystem::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", dir.File("Monit.bin"));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TraceAsItHappens, SilentUnitsNoAnswerLineSurvivesSigterm) {
  TempDir dir;
  PtyPair silent;
  WithMonitor(dir);
  std::ofstream(dir.File("run.txt")) << "flash 24C02\nread-buffer\n";
  const std::string trace = dir.File("wire.txt");
  std::vector<std::string> args = {VeldrixExe(),
                                   "--workdir",
                                   dir.Path(),
                                   "--port",
                                   "COM1=" + silent.SlavePath(),
                                   "--port",
                                   "COM2=" + dir.File("no2"),
                                   "--port",
                                   "COM3=" + dir.File("no3"),
                                   "--port",
                                   "COM4=" + dir.File("no4"),
                                   "--trace",
                                   trace,
                                   "--script",
                                   dir.File("run.txt")};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The first probe gives up after about a second; the search is still probing COM1 again.
  const std::regex noAnswer("# no answer after [0-9]+ ms");
  bool seen = false;
  for (int i = 0; i < 40 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = std::regex_search(ReadAll(trace), noAnswer);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(seen) << ReadAll(trace);
  const std::string after = ReadAll(trace);
  EXPECT_TRUE(std::regex_search(after, noAnswer)) << after;
  EXPECT_NE(after.find("# open COM1"), std::string::npos) << after;
}

TEST(TraceAsItHappens, UnwritableTraceIsReportedAndTheRunGoesOn) {
  TempDir dir;
  WithMonitor(dir);
  std::ofstream(dir.File("run.txt")) << "flash 24C02\nread-buffer\n";
  const VeldrixRun run = RunVeldrix(VeldrixExe(),
                                    {"--workdir", dir.Path(), "--simulate", "--trace", "/dev/full",
                                     "--keep-going", "--script", dir.File("run.txt")},
                                    "", 60000);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("error: Cannot write the trace file /dev/full: No space left on device; "
                         "the operation goes on without it\n"),
            std::string::npos)
      << run.out;
  // Reported once, and the operation ran to its end.
  EXPECT_EQ(run.out.find("Cannot write the trace"), run.out.rfind("Cannot write the trace"));
  EXPECT_NE(run.out.find("status: Loading EEPROM: OK"), std::string::npos) << run.out;
}

}  // namespace

#include "platform/port_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace veldrix {

namespace {

// The first line of a small sysfs or procfs file, without its line end; empty when unreadable.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return "";
  std::string result = resolved;
  ::free(resolved);
  return result;
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ModeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISREG(mode) ? "-" : "?";
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  return text;
}

std::string UserName(uid_t uid) {
  if (passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// The programs that are known to open USB serial adapters on their own, and what to do.
struct Grabber {
  const char* comm;
  const char* hintKey;
};
constexpr Grabber kGrabbers[] = {{"ModemManager", "portHintModemManager"},
                                 {"brltty", "portHintBrltty"}};

const char* HintKeyOf(const std::string& comm) {
  for (const Grabber& g : kGrabbers) {
    if (comm == g.comm) return g.hintKey;
  }
  return nullptr;
}

const std::vector<PortTextRow> kPortTexts = {
    {"portNone", "none"},
    {"portNoDevice", "no device"},
    {"portUnmapped",
     "no serial device is mapped to this name (COM1 to COM4 are the first four serial devices "
     "found: USB adapters, then on-board ports); map one with --port %1=/dev/serial/by-id/..."},
    {"portMissing", "no such device"},
    {"portNotTerminal", "not a serial device (not a terminal)"},
    {"portBusy", "busy: another program holds it open"},
    {"portBusyBy", "busy: in use by %1 (pid %2)"},
    {"portBusyMaybe", "busy: %1 (pid %2) is running and may hold it"},
    {"portGroup",
     "permission denied; add yourself to the %1 group: sudo usermod -aG %1 %2, then log in again"},
    {"portOwner",
     "permission denied; the device belongs to %1 (group %2) with mode %3, which gives %4 no "
     "access: ask the administrator for a udev rule that gives it to the dialout group"},
    {"portHintModemManager",
     "ModemManager probes USB serial adapters: stop it (sudo systemctl stop ModemManager) or keep "
     "it off the adapter with a udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
    {"portHintBrltty",
     "brltty takes USB serial adapters for Braille displays: remove it (sudo apt remove brltty) "
     "when no Braille display is used"},
    {"portSystem", "%1"},
    {"portLowerTimer", "lower the adapter's latency timer to 1 ms: echo 1 | sudo tee %1"},
    {"doctorSilent",
     "no answer in %1 s: is the unit powered, cabled to this port, set to 19200 baud?"},
    {"doctorWrong", "answered %1 where AA was expected: another device, or a wrong baud rate"},
    {"doctorThenSilent",
     "answered, then no answer in %1 s: is the cable loose, or did the unit reset?"},
    {"doctorAlsoOpen", "also open in %1"},
    {"doctorNoDevice", "%1: no device"},
    {"doctorRelogin",
     "permission denied; you are in the %1 group, but this session started before you were "
     "added: log out and in again (or run: newgrp %1)"},
    {"doctorIgnoredName",
     "The port name \"%1\" stored in fIniStr.INI is not a COM name and was not opened"},
    {"doctorTraceFailed", "Cannot write the trace file %1; the operation goes on without it"},
    {"doctorLinkCount", "%1 probes"},
    {"doctorLinkFigures",
     "round trip min %1 ms, median %2 ms, max %3 ms; low latency %4; latency timer %5; 32 KB "
     "read about %6 s, write about %7 s"},
    {"doctorLinkPartial", "%1 of %2 answered, then no answer"},
};

std::string Lower(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace

// ---- facts ---------------------------------------------------------------------------------

DeviceFacts DescribeDevice(const std::string& device, const std::string& root) {
  DeviceFacts facts;
  facts.device = device;
  const std::string real = RealPath(device);
  facts.exists = !real.empty();
  if (!facts.exists) return facts;

  const std::string byIdDir = root + "/dev/serial/by-id";
  for (const std::string& name : Entries(byIdDir)) {
    if (RealPath(byIdDir + "/" + name) == real) {
      facts.byId = byIdDir + "/" + name;
      break;
    }
  }

  // /sys/class/tty/NAME/device is the port's device: the usb-serial port of an adapter (with
  // driver and latency_timer), the USB interface of an ACM modem, or the platform device of an
  // on-board UART. The USB device with its identity is the first parent holding idVendor.
  const std::string sysRoot = root + "/sys";
  const std::string portDevice = RealPath(sysRoot + "/class/tty/" + BaseName(real) + "/device");
  if (portDevice.empty()) return facts;
  facts.driver = BaseName(RealPath(portDevice + "/driver"));
  // Newer kernels put a "port" device of the serial core between the tty and the UART; its
  // driver name says nothing. The UART's own driver is that of the parent (serial8250,
  // dw-apb-uart, ...), or nothing is said.
  if (facts.driver == "port") facts.driver = BaseName(RealPath(Parent(portDevice) + "/driver"));
  const std::string latency = ReadLine(portDevice + "/latency_timer");
  if (AllDigits(latency) && latency.size() < 6) {
    facts.latencyTimerMs = std::stoi(latency);
    facts.latencyTimerFile = portDevice + "/latency_timer";
  }
  const std::string realSys = RealPath(sysRoot);
  for (std::string dir = portDevice; dir.size() > realSys.size() && dir != "/"; dir = Parent(dir)) {
    const std::string vendor = ReadLine(dir + "/idVendor");
    if (vendor.empty()) continue;
    facts.vendorId = vendor;
    facts.productId = ReadLine(dir + "/idProduct");
    facts.manufacturer = ReadLine(dir + "/manufacturer");
    facts.product = ReadLine(dir + "/product");
    facts.serial = ReadLine(dir + "/serial");
    break;
  }
  return facts;
}

HolderIndex::HolderIndex(const std::string& root) {
  const std::string proc = root + "/proc";
  const int self = static_cast<int>(::getpid());
  for (const std::string& pid : Entries(proc)) {
    if (!AllDigits(pid) || pid.size() > 9 || std::stoi(pid) == self) continue;
    const std::string fdDir = proc + "/" + pid + "/fd";
    DIR* d = ::opendir(fdDir.c_str());
    if (!d) {
      // Another user's process (or one that just ended): what it holds is not known.
      ++hidden_;
      continue;
    }
    std::string comm;
    std::vector<std::string> seen;  // each device once per process
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      char target[4096];
      const ssize_t n = ::readlinkat(::dirfd(d), e->d_name, target, sizeof target - 1);
      // Only device files can be ports; sockets, pipes and anonymous files are skipped early.
      if (n <= 5 || std::strncmp(target, "/", 1) != 0) continue;
      std::string path(target, static_cast<size_t>(n));
      if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
      seen.push_back(path);
      if (comm.empty()) comm = ReadLine(proc + "/" + pid + "/comm");
      byDevice_[path].push_back({std::stoi(pid), comm});
    }
    ::closedir(d);
  }
}

std::vector<PortHolder> HolderIndex::Of(const std::string& device) const {
  const std::string real = RealPath(device);
  if (real.empty()) return {};
  auto found = byDevice_.find(real);
  if (found == byDevice_.end()) return {};
  std::vector<PortHolder> holders = found->second;
  std::sort(holders.begin(), holders.end(),
            [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
  return holders;
}

std::vector<PortHolder> FindHolders(const std::string& device, const std::string& root) {
  return HolderIndex(root).Of(device);
}

OpenVerdict TryOpen(const std::string& device) {
  // Read-only and without blocking: nothing is written and no carrier is waited for. The
  // device's lock is taken and given back at once, as the program's own open takes it.
  const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? OpenVerdict::Busy : OpenVerdict::Unknown;
  OpenVerdict verdict = OpenVerdict::Opens;
  if (!::isatty(fd)) {
    verdict = OpenVerdict::Unknown;
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    verdict = errno == EWOULDBLOCK ? OpenVerdict::Busy : OpenVerdict::Unknown;
  } else {
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return verdict;
}

std::string HolderList(const std::vector<PortHolder>& holders) {
  std::string list;
  for (const PortHolder& h : holders) {
    list += (list.empty() ? "" : ", ") + h.name + " (pid " + std::to_string(h.pid) + ")";
  }
  return list;
}

bool InGroupButNotInSession(unsigned gid) {
  passwd* p = ::getpwuid(::getuid());
  if (!p) return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(p->pw_name, p->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(p->pw_name, p->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  if (std::find(groups.begin(), groups.end(), gid) == groups.end()) return false;
  if (::getegid() == gid) return false;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> session(static_cast<size_t>(std::max(n, 0)));
  if (n > 0 && ::getgroups(n, session.data()) < 0) return false;
  return std::find(session.begin(), session.end(), gid) == session.end();
}

std::vector<PortHolder> RunningGrabbers(const std::string& root) {
  std::vector<PortHolder> found;
  const std::string proc = root + "/proc";
  for (const std::string& pid : Entries(proc)) {
    if (!AllDigits(pid) || pid.size() > 9) continue;
    const std::string comm = ReadLine(proc + "/" + pid + "/comm");
    if (HintKeyOf(comm)) found.push_back({std::stoi(pid), comm});
  }
  return found;
}

// ---- texts ---------------------------------------------------------------------------------

const std::vector<PortTextRow>& PortTextRows() { return kPortTexts; }

std::string EnglishPortText(const char* key) {
  for (const PortTextRow& row : kPortTexts) {
    if (std::strcmp(row.key, key) == 0) return row.english;
  }
  return key;
}

std::string FillIn(std::string pattern, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
      if (index < args.size()) out += args[index];
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

PortProblem DiagnoseOpenFailure(const std::string& name, const std::string& device, int err,
                                const std::string& root) {
  PortProblem p;
  p.name = name;
  p.device = device;
  p.system = std::strerror(err);
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      p.fault = PortFault::Missing;
      break;
    case ENOTTY:
      p.fault = PortFault::NotTerminal;
      break;
    case EBUSY:
    case EWOULDBLOCK:
      p.fault = PortFault::Busy;
      p.holders = FindHolders(device, root);
      p.holdersSeen = !p.holders.empty();
      if (p.holders.empty()) p.holders = RunningGrabbers(root);
      break;
    case EACCES:
    case EPERM: {
      p.fault = PortFault::Permission;
      p.user = UserName(::getuid());
      struct stat st {};
      if (::stat(device.c_str(), &st) == 0) {
        p.owner = UserName(st.st_uid);
        p.group = GroupName(st.st_gid);
        p.mode = ModeText(st.st_mode);
        p.groupMayUse = (st.st_mode & 060) == 060;
        p.groupNeedsLogin = p.groupMayUse && InGroupButNotInSession(st.st_gid);
      }
      break;
    }
    default:
      p.fault = PortFault::System;
      break;
  }
  return p;
}

std::string PortLabel(const std::string& name, const std::string& device) {
  if (device.empty()) return name + " (" + EnglishPortText("portNone") + ")";
  if (device == name) return name;
  return name + " (" + device + ")";
}

std::string PortProblemText(const PortProblem& p, const PortTexts& texts) {
  std::string label = p.device.empty() ? p.name + " (" + texts("portNone") + ")"
                                       : PortLabel(p.name, p.device);
  std::string reason;
  switch (p.fault) {
    case PortFault::Unmapped:
      reason = FillIn(texts("portUnmapped"), {p.name});
      break;
    case PortFault::Missing:
      reason = texts("portMissing");
      break;
    case PortFault::NotTerminal:
      reason = texts("portNotTerminal");
      break;
    case PortFault::Busy:
      if (p.holders.empty()) {
        reason = texts("portBusy");
        break;
      }
      // "busy:" once, then each holder: "busy: in use by A (pid 1), B (pid 2)".
      reason = FillIn(texts(p.holdersSeen ? "portBusyBy" : "portBusyMaybe"),
                      {p.holders[0].name, std::to_string(p.holders[0].pid)});
      for (size_t i = 1; i < p.holders.size(); ++i) {
        reason += ", " + p.holders[i].name + " (pid " + std::to_string(p.holders[i].pid) + ")";
      }
      for (const PortHolder& h : p.holders) {
        if (const char* hint = HintKeyOf(h.name)) reason += "; " + texts(hint);
      }
      break;
    case PortFault::Permission:
      if (p.groupNeedsLogin) {
        reason = FillIn(texts("doctorRelogin"), {p.group});
      } else if (p.groupMayUse) {
        reason = FillIn(texts("portGroup"), {p.group, p.user});
      } else if (!p.owner.empty()) {
        reason = FillIn(texts("portOwner"), {p.owner, p.group, p.mode, p.user});
      } else {
        reason = Lower(p.system);
      }
      break;
    case PortFault::System:
      reason = FillIn(texts("portSystem"), {Lower(p.system)});
      break;
  }
  return label + ": " + reason;
}

// ---- listings ------------------------------------------------------------------------------

std::string AccessState(const std::string& device, const std::string& root) {
  return AccessState(device, root, HolderIndex(root));
}

std::string AccessState(const std::string& device, const std::string& root,
                        const HolderIndex& index) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) return "no such device";
  if (::access(device.c_str(), R_OK | W_OK) != 0) {
    if ((st.st_mode & 060) == 060) {
      if (InGroupButNotInSession(st.st_gid))
        return "permission denied (group " + GroupName(st.st_gid) + "; log in again to use it)";
      return "permission denied (group " + GroupName(st.st_gid) + ")";
    }
    return "permission denied (owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) +
           ", mode " + ModeText(st.st_mode) + ")";
  }
  // Only a terminal can be a serial port (the kernel lists every one in /sys/class/tty; a
  // pseudo-terminal's slave is /dev/pts/N). Anything else, such as /dev/null, is no port at all,
  // and whoever else has it open is of no concern.
  const std::string real = RealPath(device);
  struct stat entry {};
  const bool terminal = ::stat((root + "/sys/class/tty/" + BaseName(real)).c_str(), &entry) == 0 ||
                        real.rfind("/dev/pts/", 0) == 0;
  if (!terminal) return "not a serial device";
  const std::vector<PortHolder> holders = index.Of(device);
  // Nobody holds it and every process could be seen: the open would succeed, and a free port
  // is not opened just to list it.
  if (holders.empty() && index.Hidden() == 0) return "ok";
  // Otherwise what the open would do decides: a holder that marked the line exclusive or
  // locked it makes the open busy; one that did neither is only another user of the line.
  switch (TryOpen(device)) {
    case OpenVerdict::Busy:
      if (holders.empty()) return "busy";
      return "busy (pid " + std::to_string(holders[0].pid) + " " + holders[0].name + ")";
    case OpenVerdict::Opens:
      if (holders.empty()) return "ok";
      return "ok; also open in " + HolderList(holders);
    case OpenVerdict::Unknown:
      break;
  }
  if (!holders.empty()) {
    return "busy (pid " + std::to_string(holders[0].pid) + " " + holders[0].name + ")";
  }
  return "ok";
}

std::string DeviceSummary(const std::string& device, const std::string& root,
                          const PortTexts& texts) {
  if (device.empty()) return texts("portNoDevice");
  const DeviceFacts f = DescribeDevice(device, root);
  if (!f.exists) return device + " \u2014 " + texts("portMissing");
  std::string what = f.product.empty() ? f.driver : f.product;
  if (!f.serial.empty()) what += (what.empty() ? "" : ", ") + std::string("serial ") + f.serial;
  return what.empty() ? device : device + " \u2014 " + what;
}

std::vector<std::string> ListPortLines(const ComNameMap& names) {
  std::vector<std::string> comNames = {"COM1", "COM2", "COM3", "COM4"};
  for (const std::string& name : names.OverrideNames()) {
    if (std::find(comNames.begin(), comNames.end(), name) == comNames.end())
      comNames.push_back(name);
  }
  // One scan of the device tree and one walk of /proc serve every name.
  const std::vector<std::string> scanned = names.ScanDevices();
  const HolderIndex holders(names.Root());
  std::vector<std::string> lines;
  for (const std::string& name : comNames) {
    std::string device = names.OverrideOf(name);
    const int number = std::stoi(name.substr(3));
    if (device.empty() && number <= static_cast<int>(scanned.size()) && number <= 4)
      device = scanned[static_cast<size_t>(number) - 1];
    if (device.empty()) {
      lines.push_back(name + ": none");
      continue;
    }
    const DeviceFacts f = DescribeDevice(device, names.Root());
    std::string line = name + ": " + device;
    // A by-id (or any other linked) name also names the kernel device it leads to.
    const std::string real = RealPath(device);
    if (!real.empty() && real != device) line += " (" + real + ")";
    auto add = [&line](const std::string& label, const std::string& value) {
      if (!value.empty()) line += "; " + label + (label.empty() ? "" : " ") + value;
    };
    add("by-id", f.byId);
    if (!f.vendorId.empty()) add("usb", f.vendorId + ":" + f.productId);
    add("", f.manufacturer);
    add("", f.product);
    add("serial", f.serial);
    add("driver", f.driver);
    line += "; " + AccessState(device, names.Root(), holders);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace veldrix

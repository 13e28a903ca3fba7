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
    if (GrabberHintKey(comm)) found.push_back({std::stoi(pid), comm});
  }
  return found;
}

// ---- reasons -------------------------------------------------------------------------------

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

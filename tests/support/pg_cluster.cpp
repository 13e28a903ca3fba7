/*
 * Runs a private PostgreSQL server in a temporary folder that holds its data, log and socket. The
 * constructor finds the server programs, makes the folder, picks an unprivileged user when run as
 * root, then calls initdb and starts the server. A step that fails leaves its reason in problem_
 * instead of throwing. Run starts each server program as a child process and reports success only
 * for exit status 0.
 */
#include "support/pg_cluster.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace veldrix {

namespace {

constexpr const char* kUser = "veldrix";
// The port only names the socket file within the cluster's folder, so several clusters can use the
// same number.
constexpr const char* kPort = "5432";

// The folder of the PostgreSQL server programs: the one on PATH, else Debian's newest
// /usr/lib/postgresql/N/bin.
std::string FindServerBin() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    // Without a further colon, find gives npos and min cuts it to the length. For "a:b" the parts
    // end at 1 and 3, then start becomes 4 and the loop stops.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/initdb").c_str(), X_OK) == 0 &&
        access((dir + "/pg_ctl").c_str(), X_OK) == 0) {
      // Symbolic links are resolved, so the result is the folder where initdb really lies.
      return std::filesystem::canonical(dir + "/initdb").parent_path().string();
    }
    start = end + 1;
  }
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  // With the error code, a missing folder gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    if (access((entry.path() / "bin/initdb").c_str(), X_OK) == 0) found.push_back(entry.path());
  }
  if (found.empty()) return "";
  // Compared as numbers, 9 comes before 16; as text, 16 would come first and 9 would be taken as
  // newest.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::atoi(a.filename().c_str()) < std::atoi(b.filename().c_str());
  });
  return (found.back() / "bin").string();
}

}  // namespace

PgCluster::PgCluster() {
  bin_ = FindServerBin();
  if (bin_.empty()) {
    problem_ = "no PostgreSQL server programs (initdb, pg_ctl) on PATH or in /usr/lib/postgresql";
    return;
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "veldrix-pg-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    problem_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  // PostgreSQL refuses to run as root, so the children switch to another user.
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (!pw) pw = getpwnam("nobody");
    if (!pw) {
      problem_ = "running as root with neither a postgres nor a nobody user";
      return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    switchUser_ = true;
    // mkdtemp makes the folder accessible to its owner alone, so it must belong to the user the
    // server runs as.
    if (chown(dir_.c_str(), uid_, gid_) != 0) {
      problem_ = "cannot give the cluster folder to the server's user";
      return;
    }
  }
  if (!Run("initdb", {"-D", dir_ + "/data", "-A", "trust", "-U", kUser, "-E", "UTF8",
                      "--locale=C", "--no-sync"})) {
    problem_ = "initdb failed (see " + dir_ + "/log)";
    return;
  }
  if (!Start()) problem_ = "the server did not start (see " + dir_ + "/log)";
}

PgCluster::~PgCluster() {
  // An immediate stop skips the clean shutdown, which is enough because the data is deleted next.
  if (running_) Run("pg_ctl", {"-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool PgCluster::Run(const std::string& program, const std::vector<std::string>& args) {
  const std::string exe = bin_ + "/" + program;
  const std::string log = dir_ + "/log";
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (switchUser_) {
      // The user id goes last, because after giving up root the process could no longer change its
      // groups.
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
    }
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0) _exit(126);
    // The copies made by dup2 stay open across execv, while the originals close there.
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails; the nonzero status makes Run return false in the parent.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PgCluster::Start() {
  // No TCP, the socket in the cluster's folder; fsync off: a test server's data need not survive
  // a crash of the machine.
  const std::string options = "-c listen_addresses='' -k " + dir_ + " -p " + kPort +
                              " -c fsync=off -c full_page_writes=off -c max_connections=40";
  running_ = Run("pg_ctl", {"-D", dir_ + "/data", "-l", dir_ + "/log", "-o", options, "-w",
                            "-t", "60", "start"});
  return running_;
}

bool PgCluster::Stop() {
  if (!running_) return true;
  // If the stop fails, running_ stays true and the destructor tries again.
  running_ = !Run("pg_ctl", {"-D", dir_ + "/data", "-m", "fast", "-w", "stop"});
  return !running_;
}

std::string PgCluster::Conninfo(const std::string& dbname) const {
  // A host that begins with a slash is taken by libpq as the folder of a Unix socket.
  return "host=" + dir_ + " port=" + kPort + " user=" + kUser + " dbname=" + dbname +
         " connect_timeout=10";
}

bool PgCluster::CreateDatabase(const std::string& name) {
  return Run("createdb", {"-h", dir_, "-p", kPort, "-U", kUser, name});
}

}  // namespace veldrix

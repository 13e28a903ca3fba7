// veldrix-sim: the programmer unit on a pseudo-terminal.
//
//   veldrix-sim [--setup SETUP] [--pace | --no-pace] [--trace FILE] [--state FILE]
//
// Opens a pseudo-terminal, makes it raw, prints the slave's device path as the first line of
// standard output and answers on it as the programmer unit until SIGTERM or SIGINT. With --pace
// (the default) every byte takes the time it takes on a 19200 baud 8N1 line (10 bits, about
// 0.521 ms) in each direction, on an absolute schedule that does not drift; --no-pace answers
// at once. --trace writes every byte and the decoded commands; --state loads the memories at
// start (when the file exists) and saves them at exit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/wire_trace.h"

using namespace veldrix;

namespace {

constexpr int64_t kByteTimeNs = 10LL * 1000000000LL / 19200;  // 520833 ns per 8N1 byte

volatile sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Options {
  std::string setup;
  bool pace = true;
  std::string trace;
  std::string state;
};

void Usage(std::ostream& out) {
  out << "usage: veldrix-sim [--setup SETUP] [--pace | --no-pace] [--trace FILE]\n"
         "                   [--state FILE]\n"
         "  SETUP: a comma-separated list of these options, as veldrix --simulate=SETUP\n"
         "         takes it; for example chip=PIC16F84,eeprom=24C02,card=yes:\n";
  for (const SetupOptionUsage& u : SetupOptionUsages()) {
    std::string form = u.form;
    form.resize(std::max<size_t>(form.size() + 1, 20), ' ');
    out << "    " << form << u.text << "\n";
  }
  out << "  --pace: each byte takes its time at 19200 baud (default); --no-pace: at once\n"
         "  --trace FILE: every byte with its time and direction, and the decoded commands\n"
         "  --state FILE: the memories, loaded at start (when there) and saved at exit\n"
         "  Prints the pseudo-terminal's path on its first line and answers there until\n"
         "  SIGTERM or SIGINT.\n";
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) {
        std::cerr << "veldrix-sim: " << a << " needs a value\n";
        return false;
      }
      target = argv[++i];
      return true;
    };
    auto eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      std::string key = a.substr(0, eq), v = a.substr(eq + 1);
      if (key == "--setup") o.setup = v;
      else if (key == "--trace") o.trace = v;
      else if (key == "--state") o.state = v;
      else {
        std::cerr << "veldrix-sim: unknown option " << a << "\n";
        return false;
      }
      continue;
    }
    if (a == "--setup") {
      if (!value(o.setup)) return false;
    } else if (a == "--trace") {
      if (!value(o.trace)) return false;
    } else if (a == "--state") {
      if (!value(o.state)) return false;
    } else if (a == "--pace") {
      o.pace = true;
    } else if (a == "--no-pace") {
      o.pace = false;
    } else if (a == "--help" || a == "-h") {
      Usage(std::cout);
      std::exit(0);
    } else {
      std::cerr << "veldrix-sim: unknown option " << a << "\n";
      Usage(std::cerr);
      return false;
    }
  }
  return true;
}

// A byte with the time at which it is due on its side of the line.
struct Timed {
  int64_t dueNs;
  uint8_t b;
};

class Simulator {
 public:
  Simulator(ProgrammerUnit& unit, bool pace, std::ostream* trace)
      : unit_(unit), pace_(pace), trace_(trace) {
    if (trace_) writer_ = std::make_unique<WireTraceWriter>(*trace_, SteadyClock::Instance());
    // A long run keeps no history: the trace has the lines, and the notes need only the
    // command being decoded.
    unit_.SetKeepEvents(false);
    decoder_.SetKeepEvents(false);
  }

  int Run(int master);

 private:
  void FromHost(uint8_t b, int64_t now);
  void Process(int64_t now);
  bool Flush(int master, int64_t now);
  int64_t NextDue() const;
  void Notes(const std::vector<std::string>& notes) {
    if (writer_)
      for (const std::string& n : notes) writer_->Note(n);
  }

  ProgrammerUnit& unit_;
  bool pace_;
  std::ostream* trace_;
  std::unique_ptr<WireTraceWriter> writer_;
  HostDecoder decoder_;
  std::deque<Timed> incoming_;  // received from the host, due when fully on the line
  std::deque<Timed> outgoing_;  // answers, due when their turn on the line comes
  int64_t lastInDue_ = 0;
  int64_t lastOutDue_ = 0;
};

void Simulator::FromHost(uint8_t b, int64_t now) {
  // Absolute schedule: a byte starts on the line when it arrives or when the previous one ended,
  // whichever is later, and ends one byte time after that.
  int64_t due = pace_ ? std::max(now, lastInDue_) + kByteTimeNs : now;
  lastInDue_ = due;
  incoming_.push_back({due, b});
}

void Simulator::Process(int64_t now) {
  while (!incoming_.empty() && incoming_.front().dueNs <= now && !unit_.LineDropped()) {
    Timed t = incoming_.front();
    incoming_.pop_front();
    if (writer_) writer_->Byte(WireDirection::Tx, t.b);
    Notes(decoder_.Tx(t.b));
    unit_.Receive(t.b);
    uint8_t out[256];
    int n;
    while ((n = unit_.TakeOutput(out, sizeof out)) > 0) {
      for (int i = 0; i < n; ++i) {
        int64_t start = std::max(t.dueNs, lastOutDue_);
        int64_t due = pace_ ? start + kByteTimeNs : t.dueNs;
        lastOutDue_ = due;
        outgoing_.push_back({due, out[i]});
      }
    }
  }
}

bool Simulator::Flush(int master, int64_t now) {
  while (!outgoing_.empty() && outgoing_.front().dueNs <= now) {
    uint8_t b = outgoing_.front().b;
    ssize_t w = write(master, &b, 1);
    if (w < 0) {
      if (errno == EAGAIN || errno == EINTR) return true;
      std::perror("veldrix-sim: write");
      return false;
    }
    outgoing_.pop_front();
    if (writer_) writer_->Byte(WireDirection::Rx, b);
    Notes(decoder_.Rx(b));
  }
  return true;
}

int64_t Simulator::NextDue() const {
  int64_t next = -1;
  if (!incoming_.empty()) next = incoming_.front().dueNs;
  if (!outgoing_.empty() && (next < 0 || outgoing_.front().dueNs < next))
    next = outgoing_.front().dueNs;
  return next;
}

int Simulator::Run(int master) {
  sigset_t block, waitMask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGINT);

  while (!gStop) {
    int64_t now = NowNs();
    Process(now);
    if (!Flush(master, now)) return 1;
    if (unit_.LineDropped()) {
      if (writer_) writer_->Note("line dropped");
      return 0;
    }
    pollfd pfd{master, POLLIN, 0};
    if (!outgoing_.empty() && outgoing_.front().dueNs <= now) pfd.events |= POLLOUT;
    timespec timeout{};
    timespec* timeoutPtr = nullptr;  // idle: sleep until the host writes or a signal comes
    int64_t next = NextDue();
    if (next >= 0 && !(pfd.events & POLLOUT)) {
      int64_t wait = std::max<int64_t>(0, next - now);
      timeout.tv_sec = wait / 1000000000LL;
      timeout.tv_nsec = wait % 1000000000LL;
      timeoutPtr = &timeout;
    }
    int r = ppoll(&pfd, 1, timeoutPtr, &waitMask);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::perror("veldrix-sim: poll");
      return 1;
    }
    if (r > 0 && (pfd.revents & POLLIN)) {
      uint8_t buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        std::perror("veldrix-sim: read");
        return 1;
      }
      int64_t at = NowNs();
      for (ssize_t i = 0; i < n; ++i) FromHost(buf[i], at);
    } else if (r > 0 && (pfd.revents & (POLLHUP | POLLERR)) && !(pfd.revents & POLLOUT)) {
      // No slave is open but our own, which stays open: nothing to do but not spin.
      timespec pause{0, 10000000};
      nanosleep(&pause, nullptr);
    }
  }
  if (writer_) writer_->Note("stopped by signal");
  return 0;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!ParseArgs(argc, argv, opt)) return 2;

  UnitSetup setup;
  try {
    setup = ParseSetup(opt.setup);
  } catch (const SetupError& e) {
    std::cerr << "veldrix-sim: bad setup: " << e.what() << "\n";
    return 2;
  }
  ProgrammerUnit unit(setup);
  if (!opt.state.empty()) {
    std::string text;
    if (ReadFile(opt.state, text)) {
      try {
        unit.LoadState(text);
      } catch (const std::exception& e) {
        std::cerr << "veldrix-sim: " << opt.state << ": " << e.what() << "\n";
        return 2;
      }
    }
  }
  std::unique_ptr<std::ofstream> trace;
  if (!opt.trace.empty()) {
    trace = std::make_unique<std::ofstream>(opt.trace, std::ios::out | std::ios::trunc);
    if (!*trace) {
      std::cerr << "veldrix-sim: cannot create " << opt.trace << ": " << std::strerror(errno)
                << "\n";
      return 2;
    }
  }

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("veldrix-sim: pseudo-terminal");
    return 1;
  }
  const char* slaveName = ptsname(master);
  if (!slaveName) {
    std::perror("veldrix-sim: ptsname");
    return 1;
  }
  std::string slavePath = slaveName;
  // Our own slave descriptor keeps the line alive between the client's opens (without it the
  // master reads EIO once the client closes) and lets us make the line raw at once.
  int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("veldrix-sim: open slave");
    return 1;
  }
  termios tio{};
  if (tcgetattr(slave, &tio) != 0) {
    std::perror("veldrix-sim: tcgetattr");
    return 1;
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(slave, TCSANOW, &tio) != 0) {
    std::perror("veldrix-sim: tcsetattr");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Paced bytes are due every 0.521 ms; the default 50 us timer slack would show in every one.
  if (opt.pace) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  std::printf("%s\n", slavePath.c_str());
  std::fflush(stdout);

  Simulator sim(unit, opt.pace, trace.get());
  int rc = sim.Run(master);

  if (unit.LineDropped()) std::cerr << "veldrix-sim: line dropped (fault)\n";
  close(master);
  close(slave);
  if (trace) trace->flush();
  if (!opt.state.empty()) {
    std::ofstream out(opt.state, std::ios::out | std::ios::trunc);
    out << unit.SaveState();
    if (!out) {
      std::cerr << "veldrix-sim: cannot save " << opt.state << "\n";
      return 1;
    }
  }
  return rc;
}

#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/file_io.h"
#include "platform/port_info.h"
#include "support/port_holder.h"
#include "support/temp_dir.h"

using namespace veldrix;

using ::testing::HasSubstr;

namespace {

// The master side of a pseudo-terminal; the port under test opens the slave path.
class PtyMaster {
 public:
  PtyMaster() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    slave_ = ::ptsname(fd_);
  }
  ~PtyMaster() {
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& SlavePath() const { return slave_; }
  int Fd() const { return fd_; }

  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Collects n bytes, waiting up to two seconds in all.
  std::vector<uint8_t> Receive(size_t n) {
    std::vector<uint8_t> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      uint8_t buf[256];
      ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - got.size()));
      if (r > 0) got.insert(got.end(), buf, buf + r);
    }
    return got;
  }

 private:
  int fd_ = -1;
  std::string slave_;
};

// Reads up to n bytes from the port, waiting for input in between, two seconds in all.
std::vector<uint8_t> ReadFromPort(PosixSerialPort& port, size_t n) {
  std::vector<uint8_t> got;
  for (int tries = 0; tries < 20 && got.size() < n; ++tries) {
    port.WaitForInput(100);
    uint8_t buf[256];
    int r = port.Read(buf, static_cast<int>(std::min(sizeof buf, n - got.size())));
    got.insert(got.end(), buf, buf + r);
  }
  return got;
}

std::unique_ptr<PosixSerialPort> PortOn(const std::string& path) {
  auto port = std::make_unique<PosixSerialPort>();
  port->SetName(path);
  return port;
}

std::string OpenError(PosixSerialPort& port) {
  try {
    port.Open();
  } catch (const SerialError& e) {
    return e.what();
  }
  return "<opened>";
}

// Why an open fails, through the real port: each case builds what the port meets and gives the
// whole text the user is shown.
struct OpenFailureCase {
  const char* name;
  // Prepares the device (dir: a fresh directory) and returns the path COM1 is mapped to ("" for
  // no mapping) and the expected reason after "COM1 (PATH): ".
  std::function<std::pair<std::string, std::string>(const TempDir& dir)> prepare;
};
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class PosixSerialPortOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(PosixSerialPortOpenFailure, SaysWhyInTheUsersWords) {
  TempDir dir;
  const auto [device, reason] = GetParam().prepare(dir);
  const bool file = std::filesystem::is_regular_file(device);
  const std::string before = file ? ReadWholeFile(device) : "";
  PosixSerialPort port{ComNameMap(dir.Path())};  // no real device of the machine is scanned
  if (!device.empty()) port.Names().SetOverride("COM1", device);
  port.SetName("COM1");
  try {
    port.Open();
    ADD_FAILURE() << "opened";
  } catch (const PortOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "COM1 (" + (device.empty() ? std::string("none") : device) + "): " + reason);
  }
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.DevicePath(), "");
  // Nothing was written to what was opened by mistake.
  if (file) {
    EXPECT_EQ(ReadWholeFile(device), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PosixSerialPortOpenFailure,
    ::testing::Values(
        OpenFailureCase{"MissingPath",
                        [](const TempDir& dir) {
                          return std::pair{dir.File("ttyUSB9"), std::string("no such device")};
                        }},
        OpenFailureCase{"DevNull",
                        [](const TempDir&) {
                          return std::pair{std::string("/dev/null"),
                                           std::string("not a serial device (not a terminal)")};
                        }},
        OpenFailureCase{"RegularFile",
                        [](const TempDir& dir) {
                          WriteFileAtomically(dir.File("image.bin"), "keep these bytes\x01\xff");
                          return std::pair{dir.File("image.bin"),
                                           std::string("not a serial device (not a terminal)")};
                        }},
        OpenFailureCase{"Directory",
                        [](const TempDir& dir) {
                          return std::pair{dir.Path(), std::string("is a directory")};
                        }},
        OpenFailureCase{"UnmappedName",
                        [](const TempDir&) {
                          return std::pair{std::string(),
                                           std::string("no serial device is mapped to this name "
                                                       "(COM1 to COM4 are the first four serial "
                                                       "devices found: USB adapters, then on-board "
                                                       "ports); map one with --port "
                                                       "COM1=/dev/serial/by-id/...")};
                        }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PosixSerialPortOpen, PtyHeldByAnotherProcessNamesTheHolder) {
  PtyPair pty;
  ExclusiveHolder holder(pty.SlavePath());
  WithoutAdminCapability likeAUser;
  PosixSerialPort port;
  port.Names().SetOverride("COM2", pty.SlavePath());
  port.SetName("COM2");
  EXPECT_EQ(OpenError(port), "COM2 (" + pty.SlavePath() + "): busy: in use by " + holder.Name() +
                                 " (pid " + std::to_string(holder.Pid()) + ")");
  EXPECT_FALSE(port.IsOpen());
}

TEST(PosixSerialPortOpen, PermissionDeniedAsAnOrdinaryUser) {
  if (::geteuid() == 0) GTEST_SKIP() << "root is never refused";
  TempDir dir;
  std::string path = dir.File("locked");
  WriteFileAtomically(path, "");
  ::chmod(path.c_str(), 0);
  PosixSerialPort port;
  port.Names().SetOverride("COM2", path);
  port.SetName("COM2");
  std::string text = OpenError(port);
  EXPECT_THAT(text, HasSubstr("COM2 (" + path + "): permission denied; the device belongs to "));
  EXPECT_THAT(text, HasSubstr("mode ----------"));
}

TEST(PosixSerialPortPty, SetsTheLineRawAt19200) {
  PtyMaster pty;
  auto port = PortOn(pty.SlavePath());
  port->Open();
  ASSERT_TRUE(port->IsOpen());
  // On the master side the line settings read are those of the slave.
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.Fd(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(PosixSerialPortPty, BytesTravelBothWaysUnchanged) {
  PtyMaster pty;
  auto port = PortOn(pty.SlavePath());
  port->Open();
  // Bytes a cooked line would change: CR, LF, XON, XOFF, interrupt, EOF, 0x00 and 0xFF.
  const std::vector<uint8_t> out = {0xBB, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x04, 0x00, 0xFF, 0xAA};
  EXPECT_EQ(port->Write(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
  EXPECT_EQ(pty.Receive(out.size()), out);
  const std::vector<uint8_t> in = {0xAA, 0x0D, 0x0A, 0x7F, 0x1A, 0x00, 0x55};
  pty.Send(in);
  EXPECT_EQ(ReadFromPort(*port, in.size()), in);
  // Nothing came back as an echo of what the master sent.
  pollfd p{pty.Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 50), 0);
}

TEST(PosixSerialPortPty, ReadReturnsZeroAtOnceOnAnEmptyLine) {
  PtyMaster pty;
  auto port = PortOn(pty.SlavePath());
  port->Open();
  uint8_t b = 0;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(port->Read(&b, 1), 0);
  EXPECT_FALSE(port->WaitForInput(0));
}

TEST(PosixSerialPortPty, WaitForInputWakesWhenAByteArrives) {
  PtyMaster pty;
  auto port = PortOn(pty.SlavePath());
  port->Open();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint8_t b = 0xAA;
    (void)::write(pty.Fd(), &b, 1);
  });
  EXPECT_TRUE(port->WaitForInput(10000));
  sender.join();
  uint8_t b = 0;
  EXPECT_EQ(port->Read(&b, 1), 1);
  EXPECT_EQ(b, 0xAA);
}

TEST(PosixSerialPortPty, ModemLinesAndPurgeAreDone) {
  PtyMaster pty;
  auto port = PortOn(pty.SlavePath());
  port->Open();
  EXPECT_NO_THROW(port->SetRTS(true));
  EXPECT_NO_THROW(port->SetDTR(false));
  EXPECT_NO_THROW(port->SetDTR(true));
  EXPECT_NO_THROW(port->SetRTS(false));
  pty.Send({1, 2, 3});
  ASSERT_TRUE(port->WaitForInput(2000));
  port->Purge();
  uint8_t b = 0;
  EXPECT_EQ(port->Read(&b, 1), 0);
}

TEST(PosixSerialPortPty, OpenAndCloseTwiceAreHarmless) {
  PtyMaster pty;
  auto port = PortOn(pty.SlavePath());
  port->Open();
  port->Open();
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(port->DevicePath(), pty.SlavePath());
  port->Close();
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  uint8_t b = 0;
  EXPECT_THROW(port->Read(&b, 1), SerialError);
  EXPECT_THROW(port->SetDTR(true), SerialError);
  port->Open();
  EXPECT_EQ(port->WriteByte(0x42), 1);
  EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{0x42});
}

TEST(PosixSerialPortPty, NameIsTheComTextAsSet) {
  PtyMaster pty;
  PosixSerialPort port;
  port.Names().SetOverride("COM1", pty.SlavePath());
  port.SetName("COM1");
  port.Open();
  EXPECT_EQ(port.Name(), "COM1");
  EXPECT_EQ(port.DevicePath(), pty.SlavePath());
}

// The tty's exclusive mark as the kernel keeps it.
bool MarkedExclusive(int fd) {
  int on = 0;
  EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &on), 0);
  return on != 0;
}

// Holds for root too: the device's lock refuses the second port whoever opens it, and the
// refused port takes nothing away from the one that holds the device.
TEST(PosixSerialPortPty, ExclusiveWhileOpenAndReleasedOnClose) {
  PtyMaster pty;
  // Another descriptor on the slave stays open throughout, as the simulator keeps one.
  int keeper = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(keeper, 0);
  auto first = PortOn(pty.SlavePath());
  auto second = PortOn(pty.SlavePath());
  first->Open();
  ASSERT_TRUE(MarkedExclusive(keeper));
  // The holder is this process itself, which the search for holders leaves out.
  EXPECT_EQ(OpenError(*second), pty.SlavePath() + ": busy: another program holds it open");
  EXPECT_FALSE(second->IsOpen());
  EXPECT_TRUE(MarkedExclusive(keeper));
  first->Write(std::vector<uint8_t>{0x5A}.data(), 1);
  EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{0x5A});
  first->Close();
  EXPECT_FALSE(MarkedExclusive(keeper));
  EXPECT_NO_THROW(second->Open());
  ::close(keeper);
}

TEST(PosixSerialPortPty, ReadAfterTheOtherSideHungUpDoesNotSpinInWait) {
  auto pty = std::make_unique<PtyMaster>();
  auto port = PortOn(pty->SlavePath());
  port->Open();
  pty.reset();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port->WaitForInput(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

}  // namespace

namespace {

TEST(PosixSerialPortPty, ByIdLinkOpensTheDeviceItNames) {
  // A stable name under /dev/serial/by-id is a link to the tty; mapping a COM name to it works.
  PtyMaster pty;
  TempDir dir;
  const std::string link = dir.File("usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0");
  std::filesystem::create_symlink(pty.SlavePath(), link);
  PosixSerialPort port{ComNameMap(dir.Path())};
  port.Names().SetOverride("COM1", link);
  port.SetName("COM1");
  port.Open();
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.DevicePath(), link);
  EXPECT_EQ(port.WriteByte(0x5A), 1);
  EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{0x5A});
  // A pty has neither the low-latency mode nor a latency timer.
  EXPECT_FALSE(port.Latency().lowLatency.has_value());
  EXPECT_FALSE(port.Latency().latencyTimerMs.has_value());
}

}  // namespace

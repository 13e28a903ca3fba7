// Block transfers, verification and the configuration word against the simulated programmer
// unit, compared byte for byte with the expected conversation on the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "link/counting_port.h"
#include "link/teeprom.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;
using Trace = std::vector<std::string>;

std::string Hex(uint8_t b) {
  char s[3];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

// Passes everything to the inner port and records each byte on the line: "TX BB", "RX AA".
class LoggingPort : public SerialPort {
 public:
  explicit LoggingPort(SerialPort& inner) : inner_(inner) {}
  void SetName(const std::string& name) override { inner_.SetName(name); }
  std::string Name() const override { return inner_.Name(); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  void SetDTR(bool on) override { inner_.SetDTR(on); }
  void SetRTS(bool on) override { inner_.SetRTS(on); }
  void Purge() override {
    ++purges;
    inner_.Purge();
  }
  int Write(const uint8_t* data, int n) override {
    const int done = inner_.Write(data, n);
    // Only the bytes that the inner port took are recorded, so after a short or failed write the
    // trace holds what really went out. A result of 0 or less adds nothing.
    for (int i = 0; i < done; ++i) trace.push_back("TX " + Hex(data[i]));
    return done;
  }
  int Read(uint8_t* buffer, int n) override {
    const int got = inner_.Read(buffer, n);
    for (int i = 0; i < got; ++i) trace.push_back("RX " + Hex(buffer[i]));
    return got;
  }
  bool WaitForInput(int timeoutMs) override { return inner_.WaitForInput(timeoutMs); }
  bool IsRealLine() const override { return inner_.IsRealLine(); }

  Trace trace;
  int purges = 0;

 private:
  // Not owned: the inner port has to outlive this one.
  SerialPort& inner_;
};

// Expected conversation pieces.
void Confirmed(Trace& t, std::initializer_list<uint8_t> bytes) {
  // Each command byte is answered with 0xAA before the next one goes out.
  for (uint8_t b : bytes) {
    t.push_back("TX " + Hex(b));
    t.push_back("RX AA");
  }
}
// Select and begin share this form. 0xBB carries the address bits and the memory number; 0xBA
// (read) and 0xAB (write) carry the byte count, low byte first, so that 256 goes out as 00 01.
void Command(Trace& t, uint8_t command, uint8_t first, uint8_t second) {
  Confirmed(t, {command, first, second});
}
// Written data is answered with the byte itself and not with 0xAA, which is how the host notices a
// wrong byte at once.
void Echoed(Trace& t, const Bytes& data) {
  for (uint8_t b : data) {
    t.push_back("TX " + Hex(b));
    t.push_back("RX " + Hex(b));
  }
}
// A read's data as the host sees it: its 0xAA after the data bytes of index 1, 17, 33, ...
void ReadData(Trace& t, const Bytes& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    t.push_back("RX " + Hex(data[i]));
    // A read of one byte has no index 1 and so no acknowledgement; 17 bytes have one, 18 have two.
    if (i % 16 == 1) t.push_back("TX AA");
  }
}

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  // 37 is odd, so the values repeat only after 256 bytes, and a lost, doubled or swapped byte
  // shows within a block of that size.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 37);
  return b;
}

// Returns a marker when nothing is thrown, so a call that wrongly succeeds fails the comparison of
// texts. Exceptions of other types pass through.
std::string ExhMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const ExhError& e) {
    return e.what();
  }
  return "<no ExhError>";
}

class LinkOnSimulator : public ::testing::Test {
 protected:
  explicit LinkOnSimulator(const std::string& setup = "")
      : unit(ParseSetup(setup)), sim(unit), port(sim) {
    port.Open();
    eeprom.SetClock(&clock);
    processor.SetClock(&clock);
  }
  // The order of the members matters, since they are built from top to bottom: sim refers to unit
  // and port to sim. The clock stands above the two devices that get its address, so it is
  // destroyed after them.
  VirtualClock clock;
  ProgrammerUnit unit;
  SimulatedPort sim;
  LoggingPort port;
  RecordingBar bar;
  tEEPROM eeprom;
  tPRO16 processor;
};

TEST_F(LinkOnSimulator, WritePastTheImageSendsFill) {
  eeprom.SetDeviceType("24C02");
  MemoryImage image(Bytes{0x10, 0x21, 0x32, 0x43, 0x54});
  // The image has 5 bytes and 8 are asked for: the last three go out as 0xFF and count in the
  // result, while the image itself keeps its size.
  EXPECT_EQ(eeprom.WriteBlock(1, 8, bar, port, image), 8);
  Trace expected;
  Command(expected, 0xBB, 8, 1);
  Command(expected, 0xAB, 8, 0);
  Echoed(expected, {0x10, 0x21, 0x32, 0x43, 0x54, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(port.trace, expected);
  EXPECT_EQ(unit.MemoryBytes(1, 0, 8), (Bytes{0x10, 0x21, 0x32, 0x43, 0x54, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(image.Size(), 5u);
  EXPECT_EQ(bar.maximum, 8);
  EXPECT_EQ(bar.position, 0);
  // A write purges the line once, whereas a read does so twice, as the next test but one checks.
  EXPECT_EQ(port.purges, 1);
}

TEST_F(LinkOnSimulator, WriteFromAnEmptyImageSendsNothing) {
  eeprom.SetDeviceType("24C02");
  MemoryImage image;
  // An empty image ends the call before the select command and before the bar is set up, so
  // neither the unit nor the user sees a transfer.
  EXPECT_EQ(eeprom.WriteBlock(1, 16, bar, port, image), 0);
  EXPECT_TRUE(port.trace.empty());
  EXPECT_TRUE(unit.Events().empty());
  EXPECT_EQ(bar.maximumSets, 0);
}

TEST_F(LinkOnSimulator, ReadAcknowledgesAfterBytes1And17And33) {
  // The counts lie around the acknowledgements: 1 has none, 2 ends with its first, 16 and 17 have
  // one, 18 ends with its second and 40 has three.
  for (const uint16_t count : {1, 2, 16, 17, 18, 40}) {
    SCOPED_TRACE(count);
    ProgrammerUnit u(ParseSetup("eeprom=24C02"));
    const Bytes stored = Pattern(256, 0x11);
    u.SetMemory(1, stored);
    SimulatedPort s(u);
    s.Open();
    LoggingPort p(s);
    tEEPROM e;
    e.SetDeviceType("24C02");
    RecordingBar b;
    // The image starts longer than each of the reads, so the comparison below shows that it is cut
    // to count bytes and not just overwritten at its front.
    MemoryImage image(Bytes(300, 0x00));
    EXPECT_EQ(e.ReadBlock(1, count, b, p, image), count);
    const Bytes data(stored.begin(), stored.begin() + count);
    Trace expected;
    Command(expected, 0xBB, 8, 1);
    Command(expected, 0xBA, static_cast<uint8_t>(count), 0);
    ReadData(expected, data);
    EXPECT_EQ(p.trace, expected);
    EXPECT_EQ(image.Bytes(), data);
    EXPECT_EQ(p.purges, 2);
    EXPECT_FALSE(u.InCommand());
  }
}

TEST_F(LinkOnSimulator, WriteWordsSendsTheDoubledCount) {
  processor.SetDeviceType("PIC16F(C)84");
  const Bytes program = Pattern(512, 0x03);
  MemoryImage image(program);
  // The count is given in words but sent and returned in bytes: 256 words are 512 bytes, 0x0200,
  // sent as 00 02.
  EXPECT_EQ(processor.WriteWords(2, 256, bar, port, image), 512);
  Trace expected;
  Command(expected, 0xBB, 10, 2);
  Command(expected, 0xAB, 0x00, 0x02);
  Echoed(expected, program);
  EXPECT_EQ(port.trace, expected);

  port.trace.clear();
  MemoryImage back;
  EXPECT_EQ(processor.ReadWords(2, 256, bar, port, back), 512);
  EXPECT_EQ(back.Bytes(), program);
  // Select fills entries 0 to 5, three bytes with their confirmations, so the begin command stands
  // at 6 to 11.
  EXPECT_EQ(std::vector<std::string>(port.trace.begin() + 6, port.trace.begin() + 12),
            (Trace{"TX BA", "RX AA", "TX 00", "RX AA", "TX 02", "RX AA"}));
}

TEST_F(LinkOnSimulator, WrongEchoOfTheSimulatorStopsTheWrite) {
  ProgrammerUnit u(ParseSetup("eeprom=24C16,echo=5@1"));
  SimulatedPort s(u);
  s.Open();
  LoggingPort p(s);
  eeprom.SetDeviceType("24C16");
  MemoryImage image(Pattern(16, 0x40));
  // One failure leaves two texts: the exception carries the short one, and the device keeps the
  // longer one in ErrorText.
  EXPECT_EQ(ExhMessage([&] { eeprom.WriteBlock(1, 16, bar, p, image); }), "Write Error!");
  EXPECT_EQ(eeprom.ErrorText, "Write Error. Stop All Operation!");
  // Select and begin (12 entries), 5 good exchanges, then the sixth byte and its bad echo.
  ASSERT_EQ(p.trace.size(), 12u + 2 * 6);
  // The pair of byte 5 starts at 12 + 2 * 5 = 22. The unit answers with the complement, and the
  // remaining 10 bytes are not sent.
  EXPECT_EQ(p.trace[22], "TX " + Hex(image.ByteAt(5)));
  EXPECT_EQ(p.trace[23], "RX " + Hex(static_cast<uint8_t>(~image.ByteAt(5))));
}

TEST_F(LinkOnSimulator, ReadThatStopsLeavesTheRestFilled) {
  ProgrammerUnit u(ParseSetup("eeprom=24C02,stop=3@1"));
  const Bytes stored = Pattern(256, 0x20);
  u.SetMemory(1, stored);
  SimulatedPort s(u);
  s.Open();
  eeprom.SetDeviceType("24C02");
  MemoryImage image;
  EXPECT_EQ(ExhMessage([&] { eeprom.ReadBlock(1, 8, bar, s, image); }), "Read Error!");
  EXPECT_EQ(eeprom.ErrorText, "Read Error. Stop All Operation!");
  // The image already has its full size of 8 when the read fails: three received bytes, then 0xFF.
  EXPECT_EQ(image.Bytes(), (Bytes{stored[0], stored[1], stored[2], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(LinkOnSimulator, ConfigurationByteOfANonPic) {
  struct Case {
    const char* device;
    uint16_t word;
    uint8_t sent;
  };
  // In these cases the byte sent is the word shifted right by one: 0x0006 gives 0x03 and 0x01FE
  // gives 0xFF.
  for (const Case c : {Case{"AT90S8515", 0x0006, 0x03}, Case{"AT90S8515", 0x01FE, 0xFF},
                       Case{"NO PROCESSOR", 0x0006, 0x03}}) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.word));
    ProgrammerUnit u;
    SimulatedPort s(u);
    s.Open();
    LoggingPort p(s);
    tPRO16 d;
    d.SetDeviceType(c.device);
    RecordingBar b;
    // -1 means that no pause happened, so the check for 0 below proves both that it came and that
    // the unit had received nothing by then.
    int64_t receivedAtDelay = -1;
    b.onDelay = [&](int) { receivedAtDelay = u.ReceivedCount(); };
    MemoryImage configImage(Bytes{1, 2, 3});
    EXPECT_TRUE(d.WriteConfig(c.word, p, b, configImage));
    EXPECT_EQ(b.delays, std::vector<int>{300});
    EXPECT_EQ(receivedAtDelay, 0);  // the pause comes before the first byte
    Trace expected;
    Command(expected, 0xBB, d.AddressBits, 7);
    Command(expected, 0xAB, 1, 0);
    Echoed(expected, {c.sent});
    EXPECT_EQ(p.trace, expected);
    EXPECT_EQ(u.Memory(7).at(0), c.sent);
    EXPECT_EQ(configImage.Bytes(), (Bytes{1, 2, 3}));  // only a PIC uses the image
  }
}

TEST_F(LinkOnSimulator, PicConfigurationAreaWriteAndRead) {
  processor.SetDeviceType("PIC16F84A");
  const Bytes ids = Pattern(16, 0x61);
  MemoryImage configImage(ids);
  EXPECT_TRUE(processor.WriteConfig(0x3F7F, port, bar, configImage));
  // The area is 16 bytes long: the first 14 of the image, then the word with its low byte first,
  // 0x3F7F as 7F 3F. The word replaces the last two bytes in the image as well.
  Bytes sent(ids.begin(), ids.begin() + 14);
  sent.push_back(0x7F);
  sent.push_back(0x3F);
  EXPECT_EQ(configImage.Bytes(), sent);
  // The pause of 300 before the write belongs to the devices that are not PICs.
  EXPECT_TRUE(bar.delays.empty());
  Trace expected;
  Command(expected, 0xBB, 10, 3);
  Command(expected, 0xAB, 16, 0);
  Echoed(expected, sent);
  EXPECT_EQ(port.trace, expected);
  EXPECT_EQ(unit.ConfigWord(), 0x3F7F);

  port.trace.clear();
  MemoryImage readBack(Bytes{9, 9});
  EXPECT_EQ(processor.ReadConfig(port, bar, readBack), 0x3F7F);
  EXPECT_EQ(readBack.Bytes(), sent);
  expected.clear();
  Command(expected, 0xBB, 10, 3);
  Command(expected, 0xBA, 16, 0);
  ReadData(expected, sent);
  EXPECT_EQ(port.trace, expected);
}

TEST_F(LinkOnSimulator, PicWriteOfAShortConfigImageFillsTheGapWithFF) {
  processor.SetDeviceType("PIC16F876");
  // Indices 4 to 13 have no source in this image and become 0xFF; the word still goes to 14 and
  // 15, and the image grows to 16 bytes.
  MemoryImage configImage(Bytes{0x01, 0x02, 0x03, 0x04});
  EXPECT_TRUE(processor.WriteConfig(0x3F7F, port, bar, configImage));
  const Bytes expected = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x3F};
  EXPECT_EQ(configImage.Bytes(), expected);
  EXPECT_EQ(unit.MemoryBytes(3, 0, 16), expected);
}

TEST_F(LinkOnSimulator, ConfigWriteWhoseBeginDidNotGoOutFails) {
  processor.SetDeviceType("AT90S8515");
  sim.SetWriteBudget(3);  // select goes out, the begin command does not
  MemoryImage configImage;
  EXPECT_EQ(ExhMessage([&] { processor.WriteConfig(0x0006, port, bar, configImage); }),
            "Config bits write Error!");
  EXPECT_EQ(processor.ErrorText, "Config bits write Error. Stop All Operation!");
}

TEST_F(LinkOnSimulator, VerifyComparesOnlyAfterTheWholeBlock) {
  eeprom.SetDeviceType("24C02");
  const Bytes stored = Pattern(256, 0x05);
  unit.SetMemory(1, stored);
  struct Case {
    const char* what;
    int differsAt;  // -1: equal
  };
  for (const Case c : {Case{"equal", -1}, Case{"last byte", 255}, Case{"first byte", 0}}) {
    SCOPED_TRACE(c.what);
    Bytes flash = stored;
    if (c.differsAt >= 0) flash[c.differsAt] ^= 0x01;
    const MemoryImage flashImage(flash);
    port.trace.clear();
    // Cleared so that a message left by the case before cannot satisfy the check of this one.
    eeprom.SetError("");
    if (c.differsAt < 0) {
      EXPECT_TRUE(eeprom.VerifyFlash(256, 1, bar, port, flashImage));
      EXPECT_EQ(eeprom.ErrorText, "");
    } else {
      EXPECT_EQ(ExhMessage([&] { eeprom.VerifyFlash(256, 1, bar, port, flashImage); }),
                "Verify Error!");
      EXPECT_EQ(eeprom.ErrorText, "Verify Error. Stop All Operation!");
    }
    Trace expected;
    Command(expected, 0xBB, 8, 1);
    Command(expected, 0xBA, 0x00, 0x01);
    ReadData(expected, stored);
    // The trace is the same in all three cases: even with byte 0 wrong, all 256 bytes are read and
    // acknowledged, so the unit finishes its command and is ready for the next.
    EXPECT_EQ(port.trace, expected);
    EXPECT_FALSE(unit.InCommand());
  }
}

TEST_F(LinkOnSimulator, VerifyAgainstAShorterImageFails) {
  eeprom.SetDeviceType("24C02");
  unit.SetMemory(1, Bytes(32, 0xFF));
  // The unit holds nothing but 0xFF and the 16 bytes present match, so only the length can cause
  // the failure: missing bytes are not taken as fill here.
  const MemoryImage flashImage(Bytes(16, 0xFF));
  EXPECT_EQ(ExhMessage([&] { eeprom.VerifyFlash(32, 1, bar, port, flashImage); }), "Verify Error!");
}

TEST_F(LinkOnSimulator, A32KBlockPumpsMessages256Times) {
  eeprom.SetDeviceType("24C256");
  const Bytes stored = Pattern(32768, 0x77);
  unit.SetMemory(1, stored);
  MemoryImage image;
  EXPECT_EQ(eeprom.ReadBlock(1, 32768, bar, sim, image), 32768);
  EXPECT_EQ(image.Bytes(), stored);
  // 32768 units in steps of 128 make 256 moves. The first recorded position is the 0 of the start,
  // which puts the first move at entry 1, and the last one is the reset at the end.
  EXPECT_EQ(bar.messagePumps, 256);
  EXPECT_EQ(bar.maximum, 32768);
  EXPECT_EQ(bar.positions.at(1), 127);  // first move after 128 units
  EXPECT_EQ(bar.positions.back(), 0);
  EXPECT_EQ(eeprom.ProgressStep, 128);
}

TEST(Progress, StepsAndMovesOfTheBar) {
  struct Case {
    int32_t n;
    int32_t step;
    int moves;       // bar moves (and message pumps) over n units
    int32_t lastAt;  // index of the last move
  };
  // The rows lie on both sides of the changes after 28, 128 and 2000 units. From 2001 on the step
  // is n / 256 rounded down: 2047 gives 7, 2048 gives 8. The moves are n / step rounded down, the
  // last at moves * step - 1: 1000 / 16 is 62, and 62 * 16 - 1 is 991. Step 0 moves on each unit,
  // as step 1 does.
  const std::vector<Case> cases = {
      {1, 1, 1, 0},
      {16, 1, 16, 15},
      {28, 1, 28, 27},
      {29, 0, 29, 28},
      {64, 0, 64, 63},
      {100, 0, 100, 99},
      {128, 0, 128, 127},
      {129, 16, 8, 127},
      {512, 16, 32, 511},
      {1000, 16, 62, 991},
      {2000, 16, 125, 1999},
      {2001, 7, 285, 1994},
      {2047, 7, 292, 2043},
      {2048, 8, 256, 2047},
      {4096, 16, 256, 4095},
      {8192, 32, 256, 8191},
      {16384, 64, 256, 16383},
      {32768, 128, 256, 32767},
      {65535, 255, 257, 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    tEEPROM d;
    RecordingBar bar;
    // Stands for a count left by an earlier transfer; if StartProgress kept it, the first move
    // would come too early.
    d.ProgressCount = 5;
    d.StartProgress(bar, c.n);
    EXPECT_EQ(d.ProgressStep, c.step);
    EXPECT_EQ(d.ProgressCount, 0);
    EXPECT_EQ(bar.maximum, c.n);
    EXPECT_EQ(bar.positions, std::vector<int32_t>{0});
    for (int32_t i = 0; i < c.n; ++i) d.StepProgress(i, bar);
    EXPECT_EQ(bar.messagePumps, c.moves);
    EXPECT_EQ(static_cast<int>(bar.positions.size()), 1 + c.moves);
    EXPECT_EQ(bar.positions.back(), c.lastAt);
  }
}

}  // namespace

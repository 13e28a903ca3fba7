// Poll counts, failure texts and the control operations, read by read on a scripted port.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/counting_port.h"
#include "link/teeprom.h"

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;

// The message of the ExhError the call raised, or a marker when it raised none.
std::string ExhMessage(const std::function<void()>& call) {
  // Only ExhError is caught here, so an exception of another type leaves the helper and fails the
  // test. The marker differs from the texts the tests expect, so a call that returns normally also
  // shows up as a mismatch.
  try {
    call();
  } catch (const ExhError& e) {
    return e.what();
  }
  return "<no ExhError>";
}

// Confirms the command bytes (the first `commandBytes` writes) at once; later bytes are answered
// by `data` (nullptr: silence).
void ConfirmCommands(CountingPort& port, size_t commandBytes,
                     std::function<void(CountingPort&, uint8_t)> data = nullptr) {
  port.onWrite = [commandBytes, data](CountingPort& p, uint8_t b) {
    // CountingPort appends the byte to written before it calls onWrite, so the size already
    // includes the current byte. With commandBytes 6, the sixth byte sees size 6 and is confirmed,
    // while the seventh sees 7 and goes to data.
    if (p.written.size() <= commandBytes) p.Queue(0xAA);
    else if (data) data(p, b);
  };
}

// GoogleTest builds a new fixture for each test, so the counters, ErrorText and virtual time start
// fresh. Tests that loop over cases make their own port and device inside the loop for the same
// reason.
class LinkOnCountingPort : public ::testing::Test {
 protected:
  void SetUp() override {
    device.SetClock(&clock);
    eeprom.SetClock(&clock);
  }
  VirtualClock clock;
  CountingPort port;
  RecordingBar bar;
  tPRO16 device;
  tEEPROM eeprom;
};

// The limit counts reads, including the one that delivers the answer: 99999 empty reads and then
// the byte make 100000, which still succeeds. With no answer the call gives up after the same
// 100000 reads.
TEST_F(LinkOnCountingPort, ConfirmationMayTakeExactly100000Reads) {
  struct Case {
    int emptyReadsBeforeAnswer;  // -1: no answer at all
    bool confirmed;
  };
  for (const Case c : {Case{-1, false}, Case{99999, true}, Case{99998, true}}) {
    SCOPED_TRACE(c.emptyReadsBeforeAnswer);
    CountingPort p;
    p.onWrite = [c](CountingPort& q, uint8_t) {
      // A byte queued with n empty reads before it arrives on read n + 1. For -1 nothing is
      // queued, so the port stays silent.
      if (c.emptyReadsBeforeAnswer >= 0) q.Queue(0xAA, c.emptyReadsBeforeAnswer);
    };
    tEEPROM e;
    e.SetClock(&clock);
    if (c.confirmed) {
      EXPECT_TRUE(e.SendConfirmed(0x42, p));
      // ErrorText must stay empty on success, which is why each case uses its own tEEPROM: a text
      // left by the silent case would otherwise still be there.
      EXPECT_EQ(p.reads, c.emptyReadsBeforeAnswer + 1);
      EXPECT_EQ(e.ErrorText, "");
    } else {
      EXPECT_EQ(ExhMessage([&] { e.SendConfirmed(0x42, p); }), "Out of Time");
      EXPECT_EQ(p.reads, 100000);
      EXPECT_EQ(e.ErrorText, "Out of Time");
    }
    EXPECT_EQ(p.written, Bytes{0x42});
    // An in-process port is never slept on: the whole limit costs no time.
    EXPECT_EQ(p.waits, 0);
    EXPECT_EQ(clock.NowUs(), 0);
    EXPECT_TRUE(clock.Sleeps().empty());
  }
}

TEST_F(LinkOnCountingPort, WrongConfirmationNamesTheByteInDecimal) {
  // 0x55 is 85 in decimal, the number expected in the message. A wrong byte ends the wait on the
  // first read instead of being skipped in the hope of a later 0xAA.
  port.onWrite = [](CountingPort& p, uint8_t) { p.Queue(0x55); };
  EXPECT_EQ(ExhMessage([&] { eeprom.SendConfirmed(0xBB, port); }),
            "Error! Responce(85) <> ConfirmCommand");
  EXPECT_EQ(eeprom.ErrorText, "Error! Responce(85) <> ConfirmCommand");
  EXPECT_EQ(port.reads, 1);
}

TEST_F(LinkOnCountingPort, StrayConfirmationWaitingBeforehandIsTaken) {
  // The write itself queues no answer, so the 0xAA queued before the call is the one byte that can
  // confirm it. SendConfirmed therefore does not purge, unlike Control.
  port.onWrite = [](CountingPort&, uint8_t) {};
  port.Queue(0xAA);
  EXPECT_TRUE(eeprom.SendConfirmed(0x10, port));
  EXPECT_EQ(port.reads, 1);
  EXPECT_EQ(port.purges, 0);
}

TEST_F(LinkOnCountingPort, PortThatWritesNothing) {
  // Write now returns 0 and onWrite never runs. A refused byte is reported by the return value
  // alone: no exception, no ErrorText and no read spent waiting for a confirmation.
  port.acceptWrites = 0;
  EXPECT_FALSE(eeprom.SendConfirmed(0x10, port));
  EXPECT_EQ(eeprom.BeginWrite(16, port), 0);
  EXPECT_EQ(eeprom.BeginRead(16, port), 0);
  EXPECT_EQ(eeprom.ErrorText, "");
  EXPECT_EQ(port.reads, 0);

  // The third byte of the select command is refused.
  CountingPort twoBytes;
  // The port's default onWrite confirms 0xBB and 0x00, then the third byte is refused.
  // SelectMemory turns that refusal into an exception, whereas BeginWrite and BeginRead above just
  // return 0.
  twoBytes.acceptWrites = 2;
  EXPECT_EQ(ExhMessage([&] { eeprom.SelectMemory(1, twoBytes); }), "Programmer was not found!");
  EXPECT_EQ(eeprom.ErrorText, "Programmer was not found!");
  EXPECT_EQ(twoBytes.written, (Bytes{0xBB, 0x00}));  // no device set: AddressBits 0
}

TEST_F(LinkOnCountingPort, SelectMemoryAwaitsEachByte) {
  eeprom.SetDeviceType("24C16");
  std::vector<int> readsAtWrite;
  port.onWrite = [&readsAtWrite](CountingPort& p, uint8_t) {
    // Recording the read count at each write shows the order: a byte may go out only after the
    // previous one's confirmation was read.
    readsAtWrite.push_back(p.reads);
    p.Queue(0xAA, 3);
  };
  EXPECT_TRUE(eeprom.SelectMemory(1, port));
  EXPECT_EQ(port.written, (Bytes{0xBB, 0x0B, 0x01}));
  // Each confirmation costs three empty reads and one that delivers it, so the writes happen after
  // 0, 4 and 8 reads, and 12 are used in total. The 0x0B sent above is 11, the address bits of a
  // 24C16.
  EXPECT_EQ(readsAtWrite, (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(port.reads, 12);
}

TEST_F(LinkOnCountingPort, ControlReplyMayTakeExactly100000Reads) {
  for (const int emptyBefore : {-1, 99999}) {
    SCOPED_TRACE(emptyBefore);
    CountingPort p;
    // Only 0xCC is confirmed by the helper. The sub-code's callback queues both its confirmation
    // and the reply, because Control writes nothing more that could trigger the reply.
    ConfirmCommands(p, 1, [emptyBefore](CountingPort& q, uint8_t) {
      q.Queue(0xAA);  // the sub-code's confirmation
      if (emptyBefore >= 0) q.Queue(0x5A, emptyBefore);
    });
    tPRO16 d;
    d.SetClock(&clock);
    if (emptyBefore < 0) {
      EXPECT_EQ(ExhMessage([&] { d.Control(0xCC, 4, p); }), "Out of Time");
      EXPECT_EQ(d.ErrorText, "Out of Time");
      EXPECT_EQ(p.readsSinceWrite, 1 + 100000);
    } else {
      EXPECT_EQ(d.Control(0xCC, 4, p), 0x5A);
      // Both branches expect the same total: one read for the sub-code's confirmation, then 100000
      // for the reply. Here those are 99999 empty reads and the one that returns 0x5A.
      EXPECT_EQ(p.readsSinceWrite, 1 + 100000);
    }
    EXPECT_EQ(p.written, (Bytes{0xCC, 0x04}));
  }
}

TEST_F(LinkOnCountingPort, ControlPurgesFirstAndIgnoresConfirmationResults) {
  port.Queue(0x55);  // stray byte, discarded by the purge
  port.onWrite = [](CountingPort& p, uint8_t b) {
    p.Queue(0xAA);
    // The second 0xAA is the reply proper; the first merely confirms the sub-code. If the purge
    // came late or not at all, the stray 0x55 would be read as the confirmation of 0xCC.
    if (b == 0x07) p.Queue(0xAA);
  };
  EXPECT_TRUE(device.ProbeProgrammer(true, port));
  EXPECT_EQ(port.purges, 1);

  // Neither byte is accepted by the port: the reply wait still runs.
  CountingPort deaf;
  deaf.acceptWrites = 0;
  // This byte would serve as the reply if it survived, so the time-out also proves that the purge
  // removed it. All 100000 reads belong to the reply wait, since refused bytes have no
  // confirmation to read.
  deaf.Queue(0x01);
  EXPECT_EQ(ExhMessage([&] { device.Control(0xCC, 16, deaf); }), "Out of Time");
  EXPECT_EQ(deaf.reads, 100000);
}

TEST_F(LinkOnCountingPort, NamedControlOperationsSendTheirSubCodes) {
  struct Case {
    const char* what;
    std::string deviceName;
    std::function<bool(tPRO16&, SerialPort&)> op;
    uint8_t subCode;
  };
  const std::vector<Case> cases = {
      {"SetPicVariant(true)", "", [](tPRO16& d, SerialPort& p) { return d.SetPicVariant(true, p); },
       1},
      {"SetPicVariant(false)", "",
       [](tPRO16& d, SerialPort& p) { return d.SetPicVariant(false, p); }, 0},
      {"FinishOperation(true)", "",
       [](tPRO16& d, SerialPort& p) { return d.FinishOperation(true, p); }, 3},
      {"FinishOperation(false)", "",
       [](tPRO16& d, SerialPort& p) { return d.FinishOperation(false, p); }, 2},
      {"EraseDevice PIC", "PIC16F628", [](tPRO16& d, SerialPort& p) { return d.EraseDevice(p); },
       4},
      {"EraseDevice AVR", "AT90S8515", [](tPRO16& d, SerialPort& p) { return d.EraseDevice(p); },
       5},
      {"EraseDevice none", "", [](tPRO16& d, SerialPort& p) { return d.EraseDevice(p); }, 5},
      {"EraseDevice NO PROCESSOR", "NO PROCESSOR",
       [](tPRO16& d, SerialPort& p) { return d.EraseDevice(p); }, 5},
      {"EraseDevice lower case", "pic16f84",
       [](tPRO16& d, SerialPort& p) { return d.EraseDevice(p); }, 5},
      {"ProbeProgrammer(true)", "",
       [](tPRO16& d, SerialPort& p) { return d.ProbeProgrammer(true, p); }, 7},
      {"ProbeProgrammer(false)", "",
       [](tPRO16& d, SerialPort& p) { return d.ProbeProgrammer(false, p); }, 6},
      {"SetDirectEeprom(true)", "",
       [](tPRO16& d, SerialPort& p) { return d.SetDirectEeprom(true, p); }, 8},
      {"SetDirectEeprom(false)", "",
       [](tPRO16& d, SerialPort& p) { return d.SetDirectEeprom(false, p); }, 9},
  };
  for (const Case& c : cases) {
    // Both replies are valid answers from the unit, but these operations return true for 0xAA and
    // false for 0x01. Neither outcome is an error, so ErrorText stays empty in both.
    for (const uint8_t reply : {uint8_t{0xAA}, uint8_t{0x01}}) {
      SCOPED_TRACE(std::string(c.what) + " reply " + std::to_string(reply));
      CountingPort p;
      ConfirmCommands(p, 1, [reply](CountingPort& q, uint8_t) {
        q.Queue(0xAA);
        q.Queue(reply);
      });
      tPRO16 d;
      // An empty deviceName still goes through SetDeviceType. The erase cases depend on the name:
      // an upper-case "PIC" gives sub-code 4, and the rest, including "pic16f84", give 5.
      d.SetDeviceType(c.deviceName);
      EXPECT_EQ(c.op(d, p), reply == 0xAA);
      EXPECT_EQ(p.written, (Bytes{0xCC, c.subCode}));
      EXPECT_EQ(d.ErrorText, "");
    }
  }
}

// Here the meaning of the reply is reversed compared with the operations above: 1 means present
// and 0xAA means absent. Silence and a bad confirmation must come back as false with their own
// ErrorText, not as an exception.
TEST_F(LinkOnCountingPort, CardPresentOnlyForReplyOne) {
  struct Case {
    const char* what;
    std::function<void(CountingPort&, uint8_t)> unit;
    bool present;
    const char* errorText;
  };
  const std::vector<Case> cases = {
      {"reply 1",
       [](CountingPort& p, uint8_t b) {
         p.Queue(0xAA);
         if (b == 16) p.Queue(1);
       },
       true, ""},
      {"reply 0xAA",
       [](CountingPort& p, uint8_t b) {
         p.Queue(0xAA);
         if (b == 16) p.Queue(0xAA);
       },
       false, ""},
      {"silence", [](CountingPort&, uint8_t) {}, false, "No found programmer!"},
      {"bad confirmation", [](CountingPort& p, uint8_t) { p.Queue(0x55); }, false,
       "No found programmer!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingPort p;
    p.onWrite = c.unit;
    tPRO16 d;
    d.SetClock(&clock);
    // Starting from the opposite of the expected value means that a call which throws before
    // assigning cannot pass the comparison by luck.
    bool present = !c.present;
    EXPECT_NO_THROW(present = d.CardPresent(p));
    EXPECT_EQ(present, c.present);
    EXPECT_EQ(d.ErrorText, c.errorText);
    EXPECT_EQ(p.written.at(0), 0xCC);
  }
}

TEST_F(LinkOnCountingPort, EchoMayTakeExactly39999Reads) {
  for (const int emptyBefore : {-1, 39998, 39997}) {
    SCOPED_TRACE(emptyBefore);
    CountingPort p;
    // The six command bytes are the select command (0xBB, address bits, 1) and the begin command
    // (0xAB, count low byte, count high byte). From the seventh byte on, the programmer's answer
    // is the data byte echoed back.
    ConfirmCommands(p, 6, [emptyBefore](CountingPort& q, uint8_t b) {
      if (emptyBefore >= 0) q.Queue(b, emptyBefore);
    });
    tEEPROM e;
    e.SetClock(&clock);
    MemoryImage image(Bytes{0x12});
    if (emptyBefore < 0) {
      EXPECT_EQ(ExhMessage([&] { e.WriteBlock(1, 1, bar, p, image); }), "Write Error!");
      EXPECT_EQ(e.ErrorText, "Write Error. Stop All Operation!");
      EXPECT_EQ(p.readsSinceWrite, 39999);
    } else {
      EXPECT_EQ(e.WriteBlock(1, 1, bar, p, image), 1);
      // With 39998 empty reads the echo comes on read 39999, the last one allowed. The counter
      // restarts at each written byte, so the reads for the command confirmations are not
      // included.
      EXPECT_EQ(p.readsSinceWrite, emptyBefore + 1);
    }
    EXPECT_EQ(p.written, (Bytes{0xBB, 0x00, 0x01, 0xAB, 0x01, 0x00, 0x12}));
  }
}

TEST_F(LinkOnCountingPort, WrongEchoFailsAtOnce) {
  // The echo 0x00 does not match the first data byte 0xFF. The transfer stops after that one read,
  // leaving six command bytes and one data byte written.
  ConfirmCommands(port, 6, [](CountingPort& q, uint8_t) { q.Queue(0x00); });
  MemoryImage image(Bytes{0xFF, 0x01});
  EXPECT_EQ(ExhMessage([&] { eeprom.WriteBlock(1, 2, bar, port, image); }), "Write Error!");
  EXPECT_EQ(eeprom.ErrorText, "Write Error. Stop All Operation!");
  EXPECT_EQ(port.readsSinceWrite, 1);
  EXPECT_EQ(port.written.size(), 7u);  // the second data byte never went out
}

TEST_F(LinkOnCountingPort, DataByteMayTakeAtMost39998Reads) {
  for (const int emptyBefore : {-1, 39998, 39997}) {
    SCOPED_TRACE(emptyBefore);
    CountingPort p;
    // Five confirmed bytes, not six, because the last command byte's callback must queue the data
    // as well: a read transfer writes nothing after its command.
    ConfirmCommands(p, 5, [emptyBefore](CountingPort& q, uint8_t) {
      q.Queue(0xAA);  // confirmation of the count's high byte, then the data byte
      if (emptyBefore >= 0) q.Queue(0x5C, emptyBefore);
    });
    tEEPROM e;
    e.SetClock(&clock);
    MemoryImage image;
    // The data byte gets one read fewer than an echo. After 39997 empty reads it arrives on read
    // 39998 and counts; after 39998 it would need read 39999, which is not made.
    const bool arrives = emptyBefore >= 0 && emptyBefore < 39998;
    if (!arrives) {
      EXPECT_EQ(ExhMessage([&] { e.ReadBlock(1, 1, bar, p, image); }), "Read Error!");
      EXPECT_EQ(e.ErrorText, "Read Error. Stop All Operation!");
      EXPECT_EQ(p.readsSinceWrite, 1 + 39998);
      EXPECT_EQ(image.Bytes(), Bytes{0xFF});  // not received: 0xFF
    } else {
      EXPECT_EQ(e.ReadBlock(1, 1, bar, p, image), 1);
      EXPECT_EQ(p.readsSinceWrite, 1 + emptyBefore + 1);
      EXPECT_EQ(image.Bytes(), Bytes{0x5C});
    }
  }
}

TEST_F(LinkOnCountingPort, WriteFailsWhenThePortRefusesADataByte) {
  // Exactly the six command bytes fit, so the first data byte is refused. The result is the same
  // failure as a missing or wrong echo.
  port.acceptWrites = 6;
  MemoryImage image(Bytes{0x01});
  EXPECT_EQ(ExhMessage([&] { eeprom.WriteBlock(1, 1, bar, port, image); }), "Write Error!");
  EXPECT_EQ(eeprom.ErrorText, "Write Error. Stop All Operation!");
}

TEST_F(LinkOnCountingPort, BeginThatDidNotGoOutSkipsTheDataPhase) {
  // Select goes out; the begin command's first byte is refused.
  port.acceptWrites = 3;
  MemoryImage image(Bytes{1, 2, 3});
  EXPECT_EQ(eeprom.WriteBlock(1, 3, bar, port, image), 0);
  EXPECT_EQ(eeprom.ErrorText, "");
  // RecordingBar starts maximum and position at -1, so finding 0 shows that the bar was set to
  // zero, not left untouched.
  EXPECT_EQ(bar.maximum, 0);
  EXPECT_EQ(bar.position, 0);

  CountingPort readPort;
  // One byte more than above: 0xBA goes out and the low byte of the count is refused.
  readPort.acceptWrites = 4;
  MemoryImage readInto(Bytes{9});
  EXPECT_EQ(eeprom.ReadBlock(1, 3, bar, readPort, readInto), 0);
  // The image is resized to the requested three bytes and filled with 0xFF even though nothing was
  // read, so its earlier content, the 9, is lost.
  EXPECT_EQ(readInto.Bytes(), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(readPort.written, (Bytes{0xBB, 0x00, 0x01, 0xBA}));
}

// A real-line-like port: every sleep on the port moves the virtual clock; the time-outs must come
// no sooner than their minimum times (and not much later), however quickly the sleeps wake.
TEST_F(LinkOnCountingPort, RealLineTimeOutsComeNoSoonerThanTheirMinimumTime) {
  using Run = std::function<std::string(tPRO16&, CountingPort&, RecordingBar&)>;
  const Run confirm = [](tPRO16& d, CountingPort& p, RecordingBar&) {
    // Silence replaces the default handler, which would confirm the byte at once. The control run
    // below keeps that default, so both its bytes are confirmed and just the reply is missing.
    p.onWrite = [](CountingPort&, uint8_t) {};
    return ExhMessage([&] { d.SendConfirmed(0x01, p); });
  };
  const Run control = [](tPRO16& d, CountingPort& p, RecordingBar&) {
    return ExhMessage([&] { d.Control(0xCC, 2, p); });
  };
  const Run echo = [](tPRO16& d, CountingPort& p, RecordingBar& b) {
    // Without a data handler the seventh byte gets no echo. The read run below uses the same call,
    // but there all six command bytes are confirmed and the data byte never comes.
    ConfirmCommands(p, 6);
    MemoryImage image(Bytes{0x33});
    return ExhMessage([&] { d.WriteBlock(1, 1, b, p, image); });
  };
  const Run data = [](tPRO16& d, CountingPort& p, RecordingBar& b) {
    ConfirmCommands(p, 6);
    MemoryImage image;
    return ExhMessage([&] { d.ReadBlock(1, 1, b, p, image); });
  };
  struct Case {
    const char* what;
    int64_t waitAdvanceUs;  // time one sleep on the port takes; -1: its whole slice
    Run run;
    const char* text;
    int64_t minUs;
  };
  const std::vector<Case> cases = {
      {"confirmation", -1, confirm, "Out of Time", 1000000},
      {"confirmation, quick wakes", 1, confirm, "Out of Time", 1000000},
      {"control reply", -1, control, "Out of Time", 1000000},
      {"control reply, quick wakes", 3, control, "Out of Time", 1000000},
      {"echo", -1, echo, "Write Error!", 500000},
      {"echo, quick wakes", 1, echo, "Write Error!", 500000},
      {"data byte", -1, data, "Read Error!", 500000},
      {"data byte, quick wakes", 2, data, "Read Error!", 500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own clock, shared by port and device: the port's sleeps must move the same
    // time that the device measures its limit with.
    VirtualClock vc;
    CountingPort p;
    p.realLine = true;
    p.clock = &vc;
    p.waitAdvanceUs = c.waitAdvanceUs;
    tPRO16 d;
    d.SetClock(&vc);
    RecordingBar b;
    EXPECT_EQ(c.run(d, p, b), c.text);
    // The wait starts at the last byte written (its confirmation, if any, is read at once).
    const int64_t waitedUs = vc.NowUs() - p.lastWriteUs;
    // The quick wakes are the hard cases. At 1 us per empty read, 100000 reads take 0.1 s, so a
    // limit by count alone would end far short of the required 1 s.
    EXPECT_GE(waitedUs, c.minUs);
    EXPECT_LE(waitedUs, c.minUs + 20000);
    // On a real line the device must sleep on the port between reads, the opposite of the
    // in-process case, where waits stays 0.
    EXPECT_GT(p.waits, 0);
  }
}

TEST_F(LinkOnCountingPort, RealLineAnswerAfterMoreThanTheBareCountStillCounts) {
  // 200000 empty reads at 1 us each: more reads than the limit, but only 0.2 s.
  port.realLine = true;
  port.clock = &clock;
  port.waitAdvanceUs = 1;
  port.onWrite = [](CountingPort& p, uint8_t) { p.Queue(0xAA, 200000); };
  EXPECT_TRUE(eeprom.SendConfirmed(0x01, port));
  // The 200000 empty reads plus the one that delivers 0xAA. On a real line, passing 100000 reads
  // is not enough to time out while the minimum time has not elapsed.
  EXPECT_EQ(port.reads, 200001);
}

}  // namespace

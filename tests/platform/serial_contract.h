#pragma once
// One contract for every SerialPort, for what the link uses: the in-process SimulatedPort, and
// the system's serial port talking to a veldrix-sim process (PosixSerialPort over a
// pseudo-terminal on Linux, serial_contract_test.cpp; Win32SerialPort on a COM port that Wine
// maps to the simulator's pseudo-terminal, serial_contract_win32.cpp). A file instantiates the
// suite with its lines: INSTANTIATE_TYPED_TEST_SUITE_P(Name, SerialContract, Types<...>).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "sim/programmer_unit.h"
#include "sim/simulated_port.h"

namespace veldrix::contract {

using Bytes = std::vector<uint8_t>;

// A SerialPort wired to a programmer unit whose memory type 1 holds 0x00, 0x01, 0x02, ...
struct SimulatedLine {
  SimulatedLine() : port(unit) { unit.SetMemory(1, Pattern(64)); }
  static Bytes Pattern(int n) {
    Bytes b(n);
    for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
  }
  SerialPort& Port() { return port; }
  ProgrammerUnit unit;
  SimulatedPort port;
};

// Fills memory type 1 of the unit behind an open port with SimulatedLine::Pattern(64), through
// the unit's own write command, so that every line holds the same bytes.
inline void FillPattern(SerialPort& port) {
  auto send = [&port](uint8_t b) {
    port.Write(&b, 1);
    uint8_t in;
    for (int i = 0; i < 200 && port.Read(&in, 1) == 0; ++i) port.WaitForInput(10);
  };
  for (uint8_t b : Bytes{0xBB, 8, 1, 0xAB, 64, 0}) send(b);
  for (uint8_t b : SimulatedLine::Pattern(64)) send(b);
}

template <typename Line>
class SerialContract : public ::testing::Test {
 protected:
  SerialContract() : line_(std::make_unique<Line>()), port_(line_->Port()) {}

  // Reads up to n bytes, waiting for input between empty reads, at most timeoutMs in all.
  Bytes ReadUpTo(int n, int timeoutMs = 2000) {
    Bytes got;
    int waited = 0;
    while (static_cast<int>(got.size()) < n) {
      uint8_t buf[64];
      int want = std::min<int>(n - static_cast<int>(got.size()), sizeof buf);
      int k = port_.Read(buf, want);
      if (k > 0) {
        got.insert(got.end(), buf, buf + k);
        continue;
      }
      if (waited >= timeoutMs) break;
      if (!port_.WaitForInput(20)) waited += 20;
    }
    return got;
  }
  // Writes one byte and returns the answer bytes expected for it (n of them).
  Bytes Send(uint8_t b, int n = 1) {
    EXPECT_EQ(port_.Write(&b, 1), 1);
    return ReadUpTo(n);
  }

  std::unique_ptr<Line> line_;
  SerialPort& port_;
};

TYPED_TEST_SUITE_P(SerialContract);

TYPED_TEST_P(SerialContract, OpenAndCloseAreIdempotent) {
  SerialPort& port = this->port_;
  EXPECT_FALSE(port.IsOpen());
  port.Close();
  port.Open();
  port.Open();
  EXPECT_TRUE(port.IsOpen());
  port.SetRTS(true);
  port.SetDTR(false);
  port.Purge();
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  port.Close();
  // Every device operation closes and reopens the port by name.
  port.Open();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(this->Send(0xCC), Bytes({0xAA}));
  EXPECT_EQ(this->Send(0x07, 2), Bytes({0xAA, 0xAA}));
}

TYPED_TEST_P(SerialContract, ProbeIsAnsweredWithThreeConfirmations) {
  this->port_.Open();
  this->port_.Purge();
  Bytes answer = this->Send(0xCC);
  Bytes rest = this->Send(0x07, 2);
  answer.insert(answer.end(), rest.begin(), rest.end());
  EXPECT_EQ(answer, Bytes({0xAA, 0xAA, 0xAA}));
}

TYPED_TEST_P(SerialContract, BlockWriteEchoesEachByte) {
  this->port_.Open();
  for (uint8_t b : Bytes{0xBB, 8, 1, 0xAB, 4, 0}) EXPECT_EQ(this->Send(b), Bytes({0xAA}));
  for (uint8_t b : Bytes{0x00, 0xAA, 0x7F, 0xFF}) EXPECT_EQ(this->Send(b), Bytes({b}));
  // And it was stored: the first four bytes read back.
  for (uint8_t b : Bytes{0xBB, 8, 1, 0xBA, 4, 0}) EXPECT_EQ(this->Send(b), Bytes({0xAA}));
  Bytes data = this->ReadUpTo(2);
  Bytes more = this->Send(0xAA, 2);
  data.insert(data.end(), more.begin(), more.end());
  EXPECT_EQ(data, Bytes({0x00, 0xAA, 0x7F, 0xFF}));
}

TYPED_TEST_P(SerialContract, ReadPausesUntilAcknowledged) {
  this->port_.Open();
  for (uint8_t b : Bytes{0xBB, 8, 1, 0xBA, 20, 0}) EXPECT_EQ(this->Send(b), Bytes({0xAA}));
  Bytes first = this->ReadUpTo(2);
  // Bytes 0 and 1, then the unit waits for the 0xAA.
  EXPECT_EQ(this->ReadUpTo(1, 60), Bytes());
  Bytes second = this->Send(0xAA, 16);  // bytes 2..17, then the next pause
  EXPECT_EQ(this->ReadUpTo(1, 60), Bytes());
  Bytes third = this->Send(0xAA, 2);
  Bytes all = first;
  all.insert(all.end(), second.begin(), second.end());
  all.insert(all.end(), third.begin(), third.end());
  Bytes expected = SimulatedLine::Pattern(20);
  EXPECT_EQ(all, expected);
}

TYPED_TEST_P(SerialContract, ReadNeverWaitsAndWaitForInputTimesOut) {
  SerialPort& port = this->port_;
  port.Open();
  uint8_t b = 0;
  EXPECT_EQ(port.Read(&b, 1), 0);
  EXPECT_FALSE(port.WaitForInput(30));
  EXPECT_EQ(port.Read(&b, 1), 0);
  b = 0xCC;
  port.Write(&b, 1);
  EXPECT_TRUE(port.WaitForInput(2000));
  EXPECT_EQ(port.Read(&b, 1), 1);
  EXPECT_EQ(b, 0xAA);
  EXPECT_EQ(port.Read(&b, 1), 0);
}

TYPED_TEST_P(SerialContract, PurgeDiscardsWaitingInput) {
  SerialPort& port = this->port_;
  port.Open();
  uint8_t b = 0xCC;
  port.Write(&b, 1);
  ASSERT_TRUE(port.WaitForInput(2000));
  port.Purge();
  EXPECT_EQ(port.Read(&b, 1), 0);
  // The unit still waits for the sub-code.
  EXPECT_EQ(this->Send(0x10, 2), Bytes({0xAA, 0x01}));
}

REGISTER_TYPED_TEST_SUITE_P(SerialContract, OpenAndCloseAreIdempotent, ProbeIsAnsweredWithThreeConfirmations, BlockWriteEchoesEachByte, ReadPausesUntilAcknowledged, ReadNeverWaitsAndWaitForInputTimesOut, PurgeDiscardsWaitingInput);

}  // namespace veldrix::contract

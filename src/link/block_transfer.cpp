// Block transfers: purge, select, begin, then a data phase with a flow control of its own.
//   write: every data byte is echoed by the unit before the next one goes out;
//   read:  the unit sends the bytes; Veldrix answers ConfirmCommand after the bytes whose index
//          (from 0) leaves the remainder 1 when divided by 16 (1, 17, 33, ...).
// A Stop of the user ends a read at one of those acknowledgements, where the unit waits, and
// never a write, whose count the unit takes whole as data.
#include <vector>

#include "link/operation_stopped.h"
#include "link/poll_wait.h"
#include "link/teeprom.h"

namespace veldrix {

int32_t tEEPROM::WriteBlock(uint8_t memType, uint16_t count, ProgressBar& bar, SerialPort& port,
                            MemoryImage& image) {
  port.Purge();
  int32_t result = 0;
  if (image.Empty()) return result;
  SelectMemory(memType, port);
  const uint16_t n = BeginWrite(count, port);
  StartProgress(bar, n);
  image.SetPosition(0);
  if (n == count) {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t b = kFillByte;
      image.ReadByte(b);  // past the end of the image b stays 0xFF
      if (port.WriteByte(b) < 1) Fail("Write Error. Stop All Operation!", "Write Error!");
      // The echo: a wrong byte fails at once, a missing one when the 39999th read is empty.
      PollWait wait(port, GetClock(), kDataPollLimit, 1, kDataMinMs);
      int polls = kDataPollLimit;
      do {
        polls = wait.Spend(polls);
        uint8_t e = 0;
        if (wait.Read(e)) polls = (e == b) ? 0 : 1;
        if (polls == 1) Fail("Write Error. Stop All Operation!", "Write Error!");
      } while (polls > 1);
      StepProgress(i, bar);
    }
  }
  result = n;
  bar.TransferProgress(0, 0);
  bar.SetPosition(0);
  return result;
}

int32_t tEEPROM::ReadBlock(uint8_t memType, uint16_t count, ProgressBar& bar, SerialPort& port,
                           MemoryImage& image) {
  port.Purge();
  int32_t result = 0;
  // The image gets count bytes of 0xFF first and the received bytes overwrite them in order, so
  // bytes not received (after a failure, or when the begin command did not go out) read as 0xFF.
  image.Assign(std::vector<uint8_t>(count, kFillByte));
  port.Purge();
  SelectMemory(memType, port);
  const uint16_t n = BeginRead(count, port);
  StartProgress(bar, n);
  if (n == count) {
    for (int32_t i = 0; i < count; ++i) {
      // A data byte may take at most 39998 reads; the error comes before a 39999th.
      PollWait wait(port, GetClock(), kDataPollLimit, 1, kDataMinMs);
      int polls = kDataPollLimit;
      uint8_t b = 0;
      do {
        polls = wait.Spend(polls);
        if (polls == 1) Fail("Read Error. Stop All Operation!", "Read Error!");
        if (wait.Read(b)) polls = 0;
      } while (polls > 1);
      image.WriteByte(b);
      if (i % kReadConfirmPeriod == kReadConfirmIndex) {
        // A stop ends the read where the unit waits for the acknowledgement, with more bytes
        // to come: the unit takes the next byte that is no acknowledgement as the start of a
        // command. The image holds the i + 1 bytes received (its position says how many).
        if (i + 1 < count && bar.StopRequested()) {
          StepProgress(i, bar);
          throw OperationStopped();
        }
        // The outcome of the confirmation is ignored.
        port.WriteByte(ConfirmCommand);
      }
      StepProgress(i, bar);
    }
  }
  result = n;
  bar.TransferProgress(0, 0);
  bar.SetPosition(0);
  return result;
}

bool tEEPROM::VerifyFlash(uint16_t count, uint8_t memType, ProgressBar& bar, SerialPort& port,
                          const MemoryImage& flashImage) {
  LastVerify = ImageDiff{};
  MemoryImage readBack(std::vector<uint8_t>(count, 0));
  ReadBlock(memType, count, bar, port, readBack);
  // Compared only after the whole block was read. A byte missing from flashImage is a mismatch.
  LastVerify = DiffBytes(readBack.Bytes(), flashImage.Bytes(), count);
  if (!LastVerify.Identical()) Fail("Verify Error. Stop All Operation!", "Verify Error!");
  return true;
}

void tEEPROM::StartProgress(ProgressBar& bar, int32_t n) {
  // 29..128 gives 0, which moves the bar at every unit just like 1.
  if (n <= 28) ProgressStep = 1;
  else if (n >= 129 && n <= 2000) ProgressStep = 16;
  else ProgressStep = n / 256;
  bar.SetPosition(0);
  bar.SetMaximum(n);
  ProgressCount = 0;
  progressTotal_ = n;
  bar.TransferProgress(0, n);
}

void tEEPROM::StepProgress(int32_t index, ProgressBar& bar) {
  ProgressCount = ProgressCount + 1;
  if (ProgressCount >= ProgressStep) {
    bar.SetPosition(index);
    bar.TransferProgress(index + 1, progressTotal_);
    ProgressCount = 0;
    bar.ProcessMessages();
  }
}

int32_t tPRO16::WriteWords(uint8_t memType, uint16_t words, ProgressBar& bar, SerialPort& port,
                           MemoryImage& image) {
  return WriteBlock(memType, static_cast<uint16_t>(2 * words), bar, port, image);
}

int32_t tPRO16::ReadWords(uint8_t memType, uint16_t words, ProgressBar& bar, SerialPort& port,
                          MemoryImage& image) {
  return ReadBlock(memType, static_cast<uint16_t>(2 * words), bar, port, image);
}

}  // namespace veldrix

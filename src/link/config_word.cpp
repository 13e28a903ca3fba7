// Configuration word: PICs move their whole configuration area (kMemPicConfigArea, the word at
// kConfigWordOffset); other processors get one byte, the low 8 bits of word >> 1
// (kMemAvrConfigByte).
#include "link/teeprom.h"

namespace veldrix {

namespace {

constexpr int kConfigBytePauseMs = 300;

}  // namespace

uint16_t tPRO16::ReadConfig(SerialPort& port, ProgressBar& bar, MemoryImage& configImage) {
  configImage.Clear();
  uint16_t word = kErasedWord;
  ReadBlock(kMemPicConfigArea, kConfigAreaBytes, bar, port, configImage);
  configImage.SetPosition(kConfigWordOffset);
  configImage.ReadWord(word);  // keeps 0x3FFF when the two bytes are not there
  return word;
}

bool tPRO16::WriteConfig(uint16_t word, SerialPort& port, ProgressBar& bar,
                         MemoryImage& configImage) {
  bool ok = false;
  if (Pic()) {
    // The words before the configuration word travel with it; those a short image lacks go
    // out as 0xFF.
    for (size_t i = configImage.Size(); i < kConfigWordOffset; ++i) {
      configImage.SetPosition(i);
      configImage.WriteByte(kFillByte);
    }
    configImage.SetPosition(kConfigWordOffset);
    configImage.WriteWord(word);
    configImage.SetPosition(0);
    ok = WriteWords(kMemPicConfigArea, kConfigAreaWords, bar, port, configImage) > 0;
  } else {
    MemoryImage temp;
    temp.WriteWord(static_cast<uint16_t>(word >> 1));
    bar.Delay(kConfigBytePauseMs);
    ok = WriteBlock(kMemAvrConfigByte, 1, bar, port, temp) > 0;
  }
  if (!ok) {
    Fail("Config bits write Error. Stop All Operation!", "Config bits write Error!");
  }
  return ok;
}

}  // namespace veldrix

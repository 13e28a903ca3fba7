// Configuration word: PICs move their whole 16-byte configuration area (memory type 3, the word
// at byte offset 14); other processors get one byte, the low 8 bits of word >> 1 (memory type 7).
#include "link/teeprom.h"

namespace {

constexpr uint8_t kPicConfigArea = 3;
constexpr uint8_t kConfigByte = 7;
constexpr uint16_t kConfigAreaBytes = 16;
constexpr uint16_t kConfigAreaWords = 8;
constexpr size_t kConfigWordOffset = 14;
constexpr int kConfigBytePauseMs = 300;

}  // namespace

uint16_t tPRO16::ReadConfig(SerialPort& port, ProgressBar& bar, MemoryImage& configImage) {
  configImage.Clear();
  uint16_t word = kErasedWord;
  ReadBlock(kPicConfigArea, kConfigAreaBytes, bar, port, configImage);
  configImage.SetPosition(kConfigWordOffset);
  configImage.ReadWord(word);  // keeps 0x3FFF when the two bytes are not there
  return word;
}

bool tPRO16::WriteConfig(uint16_t word, SerialPort& port, ProgressBar& bar,
                         MemoryImage& configImage) {
  bool ok = false;
  if (DeviceName.find("PIC") != std::string::npos) {
    // The words before the configuration word travel with it; those a short image lacks go
    // out as 0xFF.
    for (size_t i = configImage.Size(); i < kConfigWordOffset; ++i) {
      configImage.SetPosition(i);
      configImage.WriteByte(0xFF);
    }
    configImage.SetPosition(kConfigWordOffset);
    configImage.WriteWord(word);
    configImage.SetPosition(0);
    ok = WriteWords(kPicConfigArea, kConfigAreaWords, bar, port, configImage) > 0;
  } else {
    MemoryImage temp;
    temp.WriteWord(static_cast<uint16_t>(word >> 1));
    bar.Delay(kConfigBytePauseMs);
    ok = WriteBlock(kConfigByte, 1, bar, port, temp) > 0;
  }
  if (!ok) {
    Fail("Config bits write Error. Stop All Operation!", "Config bits write Error!");
  }
  return ok;
}

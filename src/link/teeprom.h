#pragma once
// Device descriptors that are also the endpoints of the programmer link. The wire vocabulary
// (command bytes, sub-codes, memory types, configuration layout) is in link/protocol.h.
#include <cstdint>
#include <string>

#include "catalogue/device_catalogue.h"
#include "images/image_diff.h"
#include "images/memory_image.h"
#include "link/exh_error.h"
#include "link/progress_bar.h"
#include "link/protocol.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace veldrix {

constexpr int kConfirmPollLimit = 100000;  // empty reads before "Out of Time"
constexpr int kDataPollLimit = 40000;      // per data byte or echo of a block transfer

// Minimum waiting times paired with the read counts on a real line (SerialPort::IsRealLine).
constexpr int kConfirmMinMs = 1000;
constexpr int kDataMinMs = 500;

class tEEPROM {
 public:
  tEEPROM();  // Create: every field zero or empty, then SetError("")
  virtual ~tEEPROM() = default;
  tEEPROM(const tEEPROM&) = delete;
  tEEPROM& operator=(const tEEPROM&) = delete;

  virtual void SetDeviceType(const std::string& name);
  // Writes count bytes of image (from offset 0; 0xFF past its end) to memory memType.
  // Returns the count the unit accepted, 0 when the image is empty or the begin command did
  // not go out. Raises ExhError on a failed data phase.
  virtual int32_t WriteBlock(uint8_t memType, uint16_t count, ProgressBar& bar, SerialPort& port,
                             MemoryImage& image);
  // Reads count bytes of memory memType into image (replacing its contents).
  virtual int32_t ReadBlock(uint8_t memType, uint16_t count, ProgressBar& bar, SerialPort& port,
                            MemoryImage& image);

  void SetError(const std::string& text);
  // Stops the operation: errorText becomes ErrorText (what the user is shown), then ExhError
  // with the shorter what is raised.
  [[noreturn]] void Fail(const std::string& errorText, const std::string& what);
  // "55" for 0x55, as the trace writes bytes.
  static std::string HexByte(uint8_t b);
  // A "# no answer after N ms" line for the trace of the port, N from startUs to now.
  void NoteNoAnswer(SerialPort& port, int64_t startUs);
  bool SendConfirmed(uint8_t b, SerialPort& port);
  bool SendCommand(uint8_t command, uint16_t word, SerialPort& port);
  bool SelectMemory(uint8_t memType, SerialPort& port);
  uint16_t BeginWrite(uint16_t count, SerialPort& port);
  uint16_t BeginRead(uint16_t count, SerialPort& port);

  // Reads count bytes of memType back and compares them with flashImage from offset 0. The
  // comparison (device bytes against the image) is kept in LastVerify, also when it fails.
  bool VerifyFlash(uint16_t count, uint8_t memType, ProgressBar& bar, SerialPort& port,
                   const MemoryImage& flashImage);
  void StartProgress(ProgressBar& bar, int32_t n);
  void StepProgress(int32_t index, ProgressBar& bar);

  // The clock that times the minimum waits on a real line (steady clock unless set).
  void SetClock(Clock* clock) { clock_ = clock; }
  Clock& GetClock() const { return *clock_; }

  // Fields, in declaration order.
  uint8_t DataBits = 0;
  std::string DeviceName;
  int32_t ProgressCount = 0;
  int32_t ProgressStep = 0;
  std::string ErrorText;
  int32_t Capacity = 0;
  int32_t DataCapacity = 0;
  uint8_t AddressBits = 0;
  ImageDiff LastVerify;  // the last VerifyFlash: emptied when it starts, filled after the read

 protected:
  Clock* clock_;

 private:
  int32_t progressTotal_ = 0;  // the units of the transfer running, for its figures
};

class tPRO16 : public tEEPROM {
 public:
  void SetDeviceType(const std::string& name) override;

  // The processor's ways, from its row of the device catalogue (set by SetDeviceType).
  veldrix::ConfigFamily ConfigFamily() const { return configFamily_; }  // Family is its tag
  bool Pic() const { return pic_; }
  bool PicVariant() const { return picVariant_; }
  uint16_t MonitorConfigWord() const { return monitorConfigWord_; }  // 0: none
  uint8_t EraseSubCode() const { return pic_ ? kSubErasePic : kSubEraseOther; }
  // The bits of a program word the grid shows: 14 on a PIC, 16 otherwise.
  uint8_t ProgramWordBits() const { return programWordBits_; }

  uint8_t Control(uint8_t command, uint8_t subCode, SerialPort& port);
  bool SetPicVariant(bool flag, SerialPort& port);    // 1 / 0
  bool FinishOperation(bool flag, SerialPort& port);  // 3 / 2
  bool EraseDevice(SerialPort& port);                 // EraseSubCode(): 4 on a PIC, else 5
  bool ProbeProgrammer(bool flag, SerialPort& port);  // 7 / 6
  bool SetDirectEeprom(bool flag, SerialPort& port);  // 8 / 9
  bool CardPresent(SerialPort& port);                 // 16, reply 1

  int32_t WriteWords(uint8_t memType, uint16_t words, ProgressBar& bar, SerialPort& port,
                     MemoryImage& image);
  int32_t ReadWords(uint8_t memType, uint16_t words, ProgressBar& bar, SerialPort& port,
                    MemoryImage& image);

  // PIC: reads the 16-byte configuration area (memory type 3) into configImage and returns the
  // word at offset 14 (0x3FFF when it is not there).
  uint16_t ReadConfig(SerialPort& port, ProgressBar& bar, MemoryImage& configImage);
  // PIC: the word goes to offset 14 of configImage and the 16 bytes to memory type 3. Others:
  // bar.Delay(300), then the low byte of (word >> 1) to memory type 7.
  bool WriteConfig(uint16_t word, SerialPort& port, ProgressBar& bar, MemoryImage& configImage);

  uint8_t ProgramMemory = 0;
  uint8_t DataMemory = 0;
  std::string Family;  // FamilyTag(ConfigFamily())

 private:
  veldrix::ConfigFamily configFamily_ = veldrix::ConfigFamily::None;
  bool pic_ = false;
  bool picVariant_ = false;
  uint16_t monitorConfigWord_ = 0;
  uint8_t programWordBits_ = veldrix::kAvrProgramWordBits;
};

}  // namespace veldrix

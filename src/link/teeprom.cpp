// Device descriptors (set from the rows of the device catalogue) and the command channel: the
// confirmed byte, the three-byte commands and the control command with its named operations.
#include "link/teeprom.h"

#include "link/poll_wait.h"

namespace veldrix {

namespace {

int32_t PowerOfTwo(uint8_t bits) {
  int32_t value = 1;
  for (uint8_t i = 0; i < bits; ++i) value *= 2;
  return value;
}

// The catalogue's memory types are the wire's.
static_assert(veldrix::kPicProgramMemory == kMemPicProgram);
static_assert(veldrix::kPicDataMemory == kMemPicData);
static_assert(veldrix::kAvrProgramMemory == kMemAvrProgram);
static_assert(veldrix::kAvrDataMemory == kMemAvrData);

}  // namespace

tEEPROM::tEEPROM() : clock_(&SteadyClock::Instance()) { SetError(""); }

void tEEPROM::SetDeviceType(const std::string& name) {
  DeviceName = name;
  // A name outside the EEPROM list is taken as the list's first row, no EEPROM (8 address bits).
  const veldrix::EepromModel* row = veldrix::FindEeprom(name);
  AddressBits = (row ? *row : veldrix::Eeproms().front()).addressBits;
  Capacity = PowerOfTwo(AddressBits);
}

void tEEPROM::SetError(const std::string& text) { ErrorText = text; }

std::string tEEPROM::HexByte(uint8_t b) {
  static const char* digits = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

void tEEPROM::NoteNoAnswer(SerialPort& port, int64_t startUs) {
  // The trace tells how long the wait lasted before it gave up.
  port.Note("no answer after " + std::to_string((GetClock().NowUs() - startUs) / 1000) + " ms");
}

void tEEPROM::Fail(const std::string& errorText, const std::string& what) {
  SetError(errorText);
  throw ExhError(what);
}

bool tEEPROM::SendConfirmed(uint8_t b, SerialPort& port) {
  int polls = kConfirmPollLimit;
  if (port.WriteByte(b) < 1) return false;
  const int64_t startUs = GetClock().NowUs();
  PollWait wait(port, GetClock(), kConfirmPollLimit, 0, kConfirmMinMs);
  uint8_t v = 0;
  while (!wait.Read(v)) {
    polls = wait.Spend(polls);
    if (polls == 0) {
      NoteNoAnswer(port, startUs);
      Fail("Out of Time", "Out of Time");
    }
  }
  if (v == ConfirmCommand) return true;
  port.Note("wrong answer " + HexByte(v));
  const std::string text = "Error! Responce(" + std::to_string(v) + ") <> ConfirmCommand";
  Fail(text, text);
}

bool tEEPROM::SendCommand(uint8_t command, uint16_t word, SerialPort& port) {
  return SendConfirmed(command, port) && SendConfirmed(static_cast<uint8_t>(word & 0xFF), port) &&
         SendConfirmed(static_cast<uint8_t>(word >> 8), port);
}

bool tEEPROM::SelectMemory(uint8_t memType, SerialPort& port) {
  // Wire: kSelectMemory, AddressBits of this descriptor, memory type.
  const uint16_t word = static_cast<uint16_t>(memType * 256 + AddressBits);
  if (!SendCommand(kSelectMemory, word, port))
    Fail("Programmer was not found!", "Programmer was not found!");
  return true;
}

uint16_t tEEPROM::BeginWrite(uint16_t count, SerialPort& port) {
  return SendCommand(kBeginWrite, count, port) ? count : 0;
}

uint16_t tEEPROM::BeginRead(uint16_t count, SerialPort& port) {
  return SendCommand(kBeginRead, count, port) ? count : 0;
}

void tPRO16::SetDeviceType(const std::string& name) {
  DeviceName = name;
  // A name that selects no row (only a caller outside the lists can give one) gets the row of no
  // processor, the list's first.
  const veldrix::ProcessorModel* found = veldrix::FindProcessor(name);
  const veldrix::ProcessorModel& row = found ? *found : veldrix::Processors().front();
  configFamily_ = row.family;
  Family = veldrix::FamilyTag(row.family);
  AddressBits = row.addressBits;
  picVariant_ = row.picVariant;
  monitorConfigWord_ = row.monitorConfigWord;
  if (row.keepsPreviousSizes) {
    // No processor: DataBits and the memory codes keep the previous device's values. A PIC is
    // still told by "PIC" in the name, as the erase and the image files tell it.
    pic_ = veldrix::NameSaysPic(name);
    programWordBits_ = pic_ ? veldrix::kPicProgramWordBits : row.programWordBits;
  } else {
    DataBits = row.dataBits;
    ProgramMemory = row.programMemory;
    DataMemory = row.dataMemory;
    pic_ = row.pic;
    programWordBits_ = row.programWordBits;
  }
  Capacity = PowerOfTwo(AddressBits);
  DataCapacity = PowerOfTwo(DataBits);
}

uint8_t tPRO16::Control(uint8_t command, uint8_t subCode, SerialPort& port) {
  port.Purge();
  int polls = kConfirmPollLimit;
  // The confirmations' results are not looked at; their exceptions do stop the command.
  SendConfirmed(command, port);
  SendConfirmed(subCode, port);
  const int64_t startUs = GetClock().NowUs();
  PollWait wait(port, GetClock(), kConfirmPollLimit, 0, kConfirmMinMs);
  uint8_t reply = 0;
  while (!wait.Read(reply)) {
    polls = wait.Spend(polls);
    if (polls == 0) {
      NoteNoAnswer(port, startUs);
      Fail("Out of Time", "Out of Time");
    }
  }
  return reply;
}

bool tPRO16::SetPicVariant(bool flag, SerialPort& port) {
  return Control(kControl, flag ? kSubPicVariantOn : kSubPicVariantOff, port) == ConfirmCommand;
}

bool tPRO16::FinishOperation(bool flag, SerialPort& port) {
  return Control(kControl, flag ? kSubFinishOn : kSubFinishOff, port) == ConfirmCommand;
}

bool tPRO16::EraseDevice(SerialPort& port) {
  return Control(kControl, EraseSubCode(), port) == ConfirmCommand;
}

bool tPRO16::ProbeProgrammer(bool flag, SerialPort& port) {
  return Control(kControl, flag ? kSubProbeOn : kSubProbeOff, port) == ConfirmCommand;
}

bool tPRO16::SetDirectEeprom(bool flag, SerialPort& port) {
  return Control(kControl, flag ? kSubDirectEepromOn : kSubDirectEepromOff, port) == ConfirmCommand;
}

bool tPRO16::CardPresent(SerialPort& port) {
  // Only the reply 1 means a card is there; any failure of the exchange reads as no programmer.
  try {
    return Control(kControl, kSubCardPresent, port) == kCardPresentReply;
  } catch (...) {
    SetError("No found programmer!");
    return false;
  }
}

}  // namespace veldrix

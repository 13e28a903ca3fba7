// Device descriptors (the 24Cxx EEPROM table and the processor table) and the command channel:
// the confirmed byte, the three-byte commands and the control command with its named operations.
#include "link/teeprom.h"

#include "link/poll_wait.h"

namespace {

int32_t PowerOfTwo(uint8_t bits) {
  int32_t value = 1;
  for (uint8_t i = 0; i < bits; ++i) value *= 2;
  return value;
}

struct EepromRow {
  const char* name;
  uint8_t addressBits;
};

// The 24Cxx family; any other name (also "NO FLASH") gives 8 address bits.
constexpr EepromRow kEepromRows[] = {
    {"24C00", 4},  {"24C01", 7},  {"24C02", 8},  {"24C04", 9},   {"24C08", 10},
    {"24C16", 11}, {"24C32", 12}, {"24C64", 13}, {"24C128", 14}, {"24C256", 15},
};

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

tEEPROM::tEEPROM() : clock_(&SteadyClock::Instance()) { SetError(""); }

void tEEPROM::SetDeviceType(const std::string& name) {
  DeviceName = name;
  AddressBits = 8;
  for (const EepromRow& row : kEepromRows) {
    if (name == row.name) {
      AddressBits = row.addressBits;
      break;
    }
  }
  Capacity = PowerOfTwo(AddressBits);
}

void tEEPROM::SetError(const std::string& text) { ErrorText = text; }

void tEEPROM::Fail(const std::string& errorText, const std::string& what) {
  SetError(errorText);
  throw ExhError(what);
}

bool tEEPROM::SendConfirmed(uint8_t b, SerialPort& port) {
  int polls = kConfirmPollLimit;
  if (port.WriteByte(b) < 1) return false;
  PollWait wait(port, GetClock(), kConfirmPollLimit, 0, kConfirmMinMs);
  uint8_t v = 0;
  while (!wait.Read(v)) {
    polls = wait.Spend(polls);
    if (polls == 0) Fail("Out of Time", "Out of Time");
  }
  if (v == ConfirmCommand) return true;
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

namespace {

// The processors. Rows are tested in order; the first that holds decides. Names that no row
// holds (only a caller outside the lists can give one) get the row of no processor.
constexpr uint8_t kPicProg = kMemPicProgram, kPicData = kMemPicData;
constexpr uint8_t kAvrProg = kMemAvrProgram, kAvrData = kMemAvrData;
constexpr bool kEquals = false, kContains = true;
constexpr ProcessorRow kProcessorRows[] = {
    // name, test, and also contains, family, address bits, data bits, memory codes,
    // PIC, PIC variant, configuration word of the card preparation
    {"PIC16F(C)83", kEquals, nullptr, "tipPIC16F84", 9, 6, kPicProg, kPicData, true, false, 0},
    {"PIC16F(C)84", kEquals, nullptr, "tipPIC16F84", 10, 6, kPicProg, kPicData, true, false, 0},
    {"PIC16F84A", kEquals, nullptr, "tipPIC16F84", 10, 6, kPicProg, kPicData, true, true, 0},
    {"PIC16F876", kEquals, nullptr, "tipPIC16F87X8k", 13, 8, kPicProg, kPicData, true, true,
     0x3F7F},
    {"PIC16F62", kContains, "627", "tipPIC16F62X", 10, 7, kPicProg, kPicData, true, true, 0x3F6F},
    {"PIC16F62", kContains, nullptr, "tipPIC16F62X", 11, 7, kPicProg, kPicData, true, true, 0x3F6F},
    {"AT90S2323", kContains, nullptr, "tipAT1200", 10, 7, kAvrProg, kAvrData, false, false, 0},
    {"AT90S8515", kEquals, nullptr, "tipAT1200", 12, 9, kAvrProg, kAvrData, false, false, 0},
};

// A row's name test is exact: == compares the whole name, Contains is a substring test with exact
// case ("pic16f628" holds no row).
bool RowHolds(const ProcessorRow& row, const std::string& name) {
  if (!(row.contains ? Contains(name, row.name) : name == row.name)) return false;
  return !row.alsoContains || Contains(name, row.alsoContains);
}

}  // namespace

void tPRO16::SetDeviceType(const std::string& name) {
  DeviceName = name;
  const ProcessorRow* found = nullptr;
  for (const ProcessorRow& row : kProcessorRows) {
    if (RowHolds(row, name)) {
      found = &row;
      break;
    }
  }
  if (found) {
    Family = found->family;
    AddressBits = found->addressBits;
    DataBits = found->dataBits;
    ProgramMemory = found->programMemory;
    DataMemory = found->dataMemory;
    pic_ = found->pic;
    picVariant_ = found->picVariant;
    monitorConfigWord_ = found->monitorConfigWord;
  } else {
    // No processor: DataBits and the memory codes keep the previous device's values. A PIC is
    // still told by "PIC" in the name, as the erase and the image files tell it.
    Family = "tipNO PROCESSOR";
    AddressBits = 8;
    pic_ = Contains(name, "PIC");
    picVariant_ = false;
    monitorConfigWord_ = 0;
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
  PollWait wait(port, GetClock(), kConfirmPollLimit, 0, kConfirmMinMs);
  uint8_t reply = 0;
  while (!wait.Read(reply)) {
    polls = wait.Spend(polls);
    if (polls == 0) Fail("Out of Time", "Out of Time");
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

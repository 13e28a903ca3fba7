#pragma once
// The wire vocabulary of the programmer unit, in one place: command bytes, control sub-codes,
// memory types and the configuration area layout. Veldrix always speaks first; every byte it
// sends of a command is confirmed by the unit with ConfirmCommand before the next one goes out.
//
//   kSelectMemory AddressBits memType   select a memory
//   kBeginWrite countLo countHi         open a block write; the data bytes follow, each echoed
//   kBeginRead countLo countHi          open a block read; the unit sends the data, Veldrix
//                                       answers ConfirmCommand after data bytes 1, 17, 33, ...
//   kControl subCode                    control; one reply byte follows the sub-code's
//                                       confirmation
//
// The simulator (src/sim) keeps its own copy of these numbers on purpose: it is the independent
// oracle of the tests, so a wrong number here cannot make both sides agree.
#include <cstdint>

#include "images/config_area.h"

namespace veldrix {

// ---- command and confirmation bytes --------------------------------------------------------
constexpr uint8_t ConfirmCommand = 0xAA;  // the unit's confirmation; also the host's read pacing
constexpr uint8_t kSelectMemory = 0xBB;   // + AddressBits + memory type
constexpr uint8_t kBeginWrite = 0xAB;     // + count (low, high); data bytes follow, each echoed
constexpr uint8_t kBeginRead = 0xBA;      // + count (low, high); the unit sends the data
constexpr uint8_t kControl = 0xCC;        // + sub-code; one reply byte follows

// Block reads: the host confirms the data bytes whose index leaves this remainder mod 16.
constexpr int kReadConfirmPeriod = 16;  // one host confirmation per 16 data bytes
constexpr int kReadConfirmIndex = 1;    // the first confirmed data byte (then 17, 33, ...)
constexpr uint8_t kFillByte = 0xFF;     // sent past an image's end; a read's bytes before arrival

// ---- control sub-codes (second byte of kControl) -------------------------------------------
constexpr uint8_t kSubPicVariantOff = 0;    // the PIC programming variant of most PICs
constexpr uint8_t kSubPicVariantOn = 1;     // the variant of the PIC16F84A, PIC16F876, PIC16F62x
constexpr uint8_t kSubFinishOff = 2;        // end of an operation (FinishOperation(false))
constexpr uint8_t kSubFinishOn = 3;         // end of an operation (FinishOperation(true))
constexpr uint8_t kSubErasePic = 4;         // erase a PIC
constexpr uint8_t kSubEraseOther = 5;       // erase any other processor
constexpr uint8_t kSubProbeOff = 6;         // programmer probe, closing
constexpr uint8_t kSubProbeOn = 7;          // programmer probe
constexpr uint8_t kSubDirectEepromOn = 8;   // the EEPROM is reached directly by the programmer
constexpr uint8_t kSubDirectEepromOff = 9;  // the EEPROM is reached through the processor
constexpr uint8_t kSubCardPresent = 16;     // is a smart card inserted?
constexpr uint8_t kCardPresentReply = 1;    // kSubCardPresent's reply when a card is there

// ---- memory types (third byte of kSelectMemory) --------------------------------------------
constexpr uint8_t kMemDirectEeprom = 1;       // external EEPROM, reached directly
constexpr uint8_t kMemPicProgram = 2;         // PIC program memory (14-bit words)
constexpr uint8_t kMemPicConfigArea = 3;      // PIC configuration area (kConfigAreaBytes)
constexpr uint8_t kMemPicData = 4;            // PIC data EEPROM
constexpr uint8_t kMemAvrProgram = 6;         // AVR program memory (16-bit words)
constexpr uint8_t kMemAvrConfigByte = 7;      // AVR lock/configuration byte
constexpr uint8_t kMemAvrData = 8;            // AVR data EEPROM
constexpr uint8_t kMemCardEeprom = 9;         // the card's EEPROM, through the monitor program
constexpr uint8_t kMemBufferEeprom = 17;      // programmer's buffer: EEPROM image
constexpr uint8_t kMemBufferProgram = 18;     // programmer's buffer: program image
constexpr uint8_t kMemBufferConfig = 19;      // programmer's buffer: configuration area
constexpr uint8_t kMemBufferData = 20;        // programmer's buffer: data EEPROM image
constexpr uint8_t kMemBufferCardEeprom = 22;  // programmer's buffer: card EEPROM image

}  // namespace veldrix

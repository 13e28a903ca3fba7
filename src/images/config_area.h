#pragma once
// The configuration area of a PIC as the programmer unit moves it and as the program keeps it in
// its configuration image: eight 14-bit words (16 bytes, low byte first), the identification
// words first and the configuration word last. The images code (combined images, HEX files)
// and the link (link/protocol.h) both use this layout; it sits here, below both.
#include <cstddef>
#include <cstdint>

namespace veldrix {

constexpr uint16_t kConfigAreaBytes = 16;  // the whole area: 8 words
constexpr uint16_t kConfigAreaWords = 8;   // words of the area
constexpr size_t kConfigWordOffset = 14;   // byte offset of the configuration word (word 7)

}  // namespace veldrix

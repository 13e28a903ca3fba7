#pragma once
// Texts of files written on Windows: language files and grid characters come as UTF-8 or as
// windows-1251.
#include <cstdint>
#include <string>

namespace veldrix {

bool IsValidUtf8(const std::string& bytes);
// The UTF-8 form of one windows-1251 byte (an undefined byte 0x98 gives U+FFFD).
std::string Cp1251CharToUtf8(uint8_t byte);
std::string Cp1251ToUtf8(const std::string& bytes);
// UTF-8 text as it is when it is valid UTF-8, else decoded from windows-1251.
std::string DecodeLegacyText(const std::string& bytes);

}  // namespace veldrix

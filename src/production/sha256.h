#pragma once
// SHA-256 of a byte string, as 64 lower-case hexadecimal digits (the image files of a
// production run are named in its log by this digest).
#include <string>

namespace veldrix {

std::string Sha256Hex(const std::string& bytes);

}  // namespace veldrix

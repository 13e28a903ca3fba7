#pragma once
// A list of pre-assigned serial numbers: a text file, one value a line. A value is a decimal
// number ("1234", written in the run's format and byte order) or hex bytes written as they
// stand: "0x" and an even number of hex digits ("0x0A1B2C3D"), or two-digit pairs separated by
// blanks or colons ("0A 1B 2C 3D", "0A:1B:2C:3D"). Blank lines are not values; their line
// numbers still count, so the log's line is the file's.
#include <string>

#include "production/production_log.h"

namespace veldrix {

// Parses the list's text; hex bytes must be exactly `width` bytes. name is what the log calls
// the list. Throws SerialNumberError naming the line and why.
SerialList ParseSerialList(const std::string& text, const std::string& name, int width);

}  // namespace veldrix

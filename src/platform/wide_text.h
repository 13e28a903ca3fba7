#pragma once
// Text at the edge of the Windows API (Windows builds only). The program's narrow strings are in
// the system's ANSI code page, as argv, the C runtime's file names and every narrow Windows call
// take them; the wide ("W") calls get them converted.
#include <cstdint>
#include <string>

namespace veldrix {

std::wstring WideText(const std::string& text);
std::string NarrowText(const std::wstring& text);
// The system's message for a Windows error code, without its line end, and the code:
// "Access is denied. (error 5)".
std::string WindowsErrorText(unsigned long error);

}  // namespace veldrix

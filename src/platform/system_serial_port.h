#pragma once
// The serial port of the system the program runs on: termios on POSIX systems, the Win32
// communications API on Windows.
#ifdef _WIN32
#include "platform/win32_serial_port.h"
namespace veldrix {
using SystemSerialPort = Win32SerialPort;
}
#else
#include "platform/posix_serial_port.h"
namespace veldrix {
using SystemSerialPort = PosixSerialPort;
}
#endif

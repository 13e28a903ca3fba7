#pragma once
// Whether an X server answers at the address a DISPLAY value names, found out by connecting to
// its socket (and closing it again) before the toolkit tries: the toolkit aborts the program
// when it cannot reach the display.
#include <string>

namespace veldrix {

// display: ":0", ":1.0", "unix:2", "localhost:10.0", "host:0". True when a connection is
// accepted, and for a value this test does not understand (the toolkit then decides).
bool XDisplayReachable(const std::string& display, int timeoutMs = 2000);

}  // namespace veldrix

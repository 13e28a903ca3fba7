#pragma once
// The window's start: the toolkit, the splash window, the main window (whose creation searches
// the programmer), the about box, then the message loop.
#include "app/program.h"

namespace veldrix {

int RunWindow(const WindowStart& start);

}  // namespace veldrix

// Windows draws its windows without an X server: a DISPLAY value names nothing the window needs,
// so the toolkit decides.
#include "platform/display_probe.h"

namespace veldrix {

bool XDisplayReachable(const std::string&, int) { return true; }

}  // namespace veldrix

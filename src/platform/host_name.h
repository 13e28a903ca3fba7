#pragma once
// The computer's own name, as the production log's station column records it.
#include <string>

namespace veldrix {

// Empty when the system does not tell.
std::string HostName();

}  // namespace veldrix

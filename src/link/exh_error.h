#pragma once
#include <stdexcept>
#include <string>

namespace veldrix {

// Stops a device operation. Raised by every link failure after the failing operation stored the
// longer user text in the descriptor's ErrorText; the user sees that text, not this one.
class ExhError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace veldrix

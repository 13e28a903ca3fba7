#pragma once
#include <stdexcept>

namespace veldrix {

// The user's Stop ended a device operation at the end of a block. No failure: no descriptor
// holds an error text for it, and the operation frame reports it as stopped, not as an error.
class OperationStopped : public std::runtime_error {
 public:
  // cardRestored: the card's processor had been erased and was given its memories back before
  // the operation ended.
  explicit OperationStopped(bool cardRestored = false)
      : std::runtime_error("Stopped by the user"), cardRestored_(cardRestored) {}
  bool CardRestored() const { return cardRestored_; }

 private:
  bool cardRestored_;
};

}  // namespace veldrix

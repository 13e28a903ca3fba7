#pragma once
// What the device tests read of the core's view state: the grids the core told its view to load
// since a point of the recording, and the options the configuration panel shows.
#include <algorithm>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "support/core_fixture.h"

namespace veldrix {

// True when the core told the view, after the first `from` events, to load the grid of page.
inline bool GridLoadedSince(const RecordingView& view, size_t from, int page) {
  const std::string load = "grid " + std::to_string(page) + ": load";
  return std::find(view.events.begin() + static_cast<std::ptrdiff_t>(from), view.events.end(),
                   load) != view.events.end();
}

// The option a panel list shows; "" when it shows none.
inline std::string ShownOption(const std::vector<std::string>& options, int shown) {
  if (shown < 0 || static_cast<size_t>(shown) >= options.size()) return "";
  return options[static_cast<size_t>(shown)];
}
inline std::string ShownProtection(const AppCore& core) {
  return ShownOption(core.Panel().protectOptions, core.Panel().protect);
}
inline std::string ShownOscillator(const AppCore& core) {
  return ShownOption(core.Panel().oscOptions, core.Panel().osc);
}

}  // namespace veldrix

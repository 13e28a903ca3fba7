// The grid's notes in status panel 1: a go-to or find that fails leaves its note, the next one
// that succeeds clears it, and a step's result shown since is never cleared by the grid.
#include <gtest/gtest.h>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

class GridNote : public CoreFixture {};

TEST_F(GridNote, ASuccessClearsOnlyTheGridsOwnNote) {
  AppCore& core = CreateCore();
  core.GridNote("Not found: 3040");
  EXPECT_EQ(core.Status(1), "Not found: 3040");
  core.GridNote("");
  EXPECT_EQ(core.Status(1), "");

  core.GridNote("Address 8000 is not in the grid");
  core.SetStatus(1, "All operation : OK");
  core.GridNote("");
  EXPECT_EQ(core.Status(1), "All operation : OK");
}

}  // namespace

#pragma once
// What the application core needs of a view, and nothing more: the window is one view, script
// mode another, the tests a recording one. The core keeps every piece of state; a view is told
// which part changed and reads the new state from the core (AppCore's accessors). Boxes,
// questions and file dialogs go through the Dialogs the core was given.
#include <cstdint>
#include <string>

#include "images/image_diff.h"
#include "platform/clock.h"

namespace veldrix {

// The pages of the three images, in the order of the page control.
enum Page : int { kProgramPage = 0, kDataPage = 1, kFlashPage = 2 };
inline constexpr int kPageCount = 3;

// Parts of what a view shows; the core names the part whose state changed.
enum class ViewPart {
  Selection,         // the chosen items of the processor and EEPROM lists
  Tools,             // the page control, its tabs and the tool bar enabled or not
  ActivePage,        // the page shown
  ConfigPanel,       // the configuration panel
  Texts,             // captions and texts of the language: menus, pages, buttons, grids, tips
  RecentFiles,       // the four recent-file lists
  Projects,          // the project list and Save Project
  Title,             // the window title
  ComMark,           // the Choice COM item in bold
  OperationPanel,    // "Do not extract device from panel" shown or hidden
  Production,        // a production run started or ended (the Stop button)
  Progress,          // the progress bar's maximum or position
  VerifyAfterWrite,  // the "Verify after write" item checked or not
  Modified,          // an image became edited or was saved (the pages' captions)
  OperationLog,      // a line was added to the operation log
  ReloadOffer,       // the offer to reload changed files, or "Reload changed files" itself
};

// What changed in the grid of a page.
enum class GridChange {
  Load,     // the grid shows AppCore::Grid(page) anew (its marks are gone)
  Clear,    // the grid is emptied
  Limit,    // the number of bytes shown changed
  Marks,    // cells were marked
  Visible,  // the grid was shown or hidden
  Edit,     // bytes of the image changed in place: GridState::changedFrom..changedTo (marks stay)
};

class AppView {
 public:
  virtual ~AppView() = default;

  // A status panel (0: the file, 1: the step or the result) was set, also to the same text.
  virtual void StatusChanged(int /*panel*/, const std::string& /*text*/) {}
  virtual void PartChanged(ViewPart /*part*/) {}
  virtual void GridChanged(int /*page*/, GridChange /*change*/) {}
  // Lets the view handle what is pending (a window repaints and takes input) part-way through a
  // command, where the program always did.
  virtual void ProcessEvents() {}
  // The timed pause between steps; a window waits in its event loop. By default the clock sleeps.
  virtual void Pause(int ms, Clock& clock) { clock.SleepUs(static_cast<int64_t>(ms) * 1000); }
  // An operation's failure was reported (after the box and status panel 1 showed text).
  virtual void ErrorReported(const std::string& /*text*/) {}
  // A verify of WRITE DEVICE found differences (before the error is reported).
  virtual void VerifyFailed(const ImageDiff& /*diff*/) {}
  // The same, with the name of the memory the report names (empty: it names none); a view that
  // has no use for the name leaves this to VerifyFailed.
  virtual void VerifyFailedIn(const std::string& /*memory*/, const ImageDiff& diff) {
    VerifyFailed(diff);
  }
};

}  // namespace veldrix

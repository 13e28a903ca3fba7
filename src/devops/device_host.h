#pragma once
// What the device operations need of the program around them, and nothing more: the status
// text, the timed pause, the progress bar, the Yes/No question and the message box, the error
// report, the configuration word through the panel, and the grid of the EEPROM image after a
// verify. The main window is one host (Umain/tform1_device.cpp); the tests use a fake one.
#include <cstdint>
#include <string>

#include "images/image_diff.h"
#include "images/memory_image.h"
#include "link/progress_bar.h"

namespace veldrix {

// The memory a verify read back: the three pages' memories, and the configuration area (which
// has no grid).
enum class VerifiedMemory { Program, Data, Flash, Config };

class DeviceHost {
 public:
  virtual ~DeviceHost() = default;

  // Status panel 1: its whole text as set, and a new one.
  virtual std::string Status() const = 0;
  virtual void SetStatus(const std::string& text) = 0;
  // A step's text (step: its number among the step texts, StepText), and the step done (its
  // text with the done mark appended). A host that shows texts anew in another language keeps
  // which text it is; the others just show the text.
  virtual void SetStepStatus(int step, const std::string& text) {
    static_cast<void>(step);
    SetStatus(text);
  }
  virtual void StepDoneStatus(const std::string& mark) { SetStatus(Status() + mark); }
  // The timed pause between steps (the window's Delay).
  virtual void Delay(int ms) = 0;
  // The progress bar the block transfers move (it also has the pause of the configuration byte).
  virtual ProgressBar& Progress() = 0;
  // The user asked the operation to stop (the Stop button, an interrupt in script mode): the
  // operation ends at its next stop point, a card's processor restored first.
  virtual bool StopRequested() { return false; }

  // A Yes/No box; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // A message box with one text.
  virtual void ShowMessage(const std::string& text) = 0;
  // Shows the error text the descriptors hold, as a failed command does.
  virtual void ReportError() = 0;

  // The configuration panel: shows a word (the operations have stored it already), and composes
  // the word from the panel's choices (also storing it at its offset of the configuration image).
  virtual void ShowConfigWord(uint16_t word) = 0;
  virtual uint16_t ComposeConfigWord() = 0;

  // A verify found differences in memory: shown is what the device holds (the image with the
  // read-back bytes where they differ), diff the comparison, for the page's grid to mark the
  // cells and for whoever reports it; name is the memory's name in the report, empty when the
  // report names none (the EEPROM's own read-back with "Verify after write" off). Called before
  // the error goes on.
  virtual void VerifyFailed(VerifiedMemory memory, const std::string& name, MemoryImage& shown,
                            const ImageDiff& diff) = 0;
};

}  // namespace veldrix

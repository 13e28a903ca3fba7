#pragma once
// The undo history of one memory image. Every change the program makes to the image (an edit,
// a fill, a paste, a file load, a device read) becomes one step holding the bytes it replaced
// and the bytes it put there, so that Undo puts the image back exactly as it was before the step
// and Redo puts the step back. A new step after an Undo drops the steps that were undone.
//
// The history keeps its own copy of the bytes after its last step (Current()): a change made to
// the image without the history (a load, a read, a save that cuts the image to the chip) is
// found by Sync, which records it as one step.
//
// The steps are bounded: at most kMaxSteps, and their bytes together at most kMaxBytes; the
// oldest steps go first. The most recent step is always kept, whatever its size.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "images/memory_image.h"

namespace veldrix {

class ImageHistory {
 public:
  static constexpr size_t kMaxSteps = 1000;
  static constexpr size_t kMaxBytes = size_t{32} << 20;

  // Forgets every step; Current() becomes image's bytes.
  void Reset(const MemoryImage& image);
  // Records the difference between Current() and image (when there is one) as a step; true
  // when a step was recorded.
  bool Sync(const MemoryImage& image);
  // Writes bytes at offset into image (the image grows to reach offset + bytes, the gap filled
  // with gapFill) and records the change. A typed cell (typing) may be continued: a further
  // change with merge (a second digit typed into the same cell) joins its step instead of
  // becoming a step of its own, when nothing was undone or synced since and the range matches.
  void Change(MemoryImage& image, size_t offset, const std::vector<uint8_t>& bytes, uint8_t gapFill,
              bool merge = false, bool typing = false);
  // One step back or forward on image (which must hold Current(): Sync first); false when there
  // is none. Changed bytes: [changedFrom, changedTo) of the larger of the two sizes.
  bool Undo(MemoryImage& image);
  bool Redo(MemoryImage& image);
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  size_t StepCount() const { return steps_.size(); }
  size_t StoredBytes() const { return storedBytes_; }
  const std::vector<uint8_t>& Current() const { return current_; }
  // The byte range the last Change, Undo or Redo touched.
  size_t ChangedFrom() const { return changedFrom_; }
  size_t ChangedTo() const { return changedTo_; }
  // The last Change, Undo or Redo changed the image's size.
  bool SizeChanged() const { return sizeChanged_; }

 private:
  struct Step {
    size_t offset = 0;
    std::vector<uint8_t> before;  // bytes [offset, offset + n) of the image before the step
    std::vector<uint8_t> after;   // the same range after it
    size_t sizeBefore = 0;
    size_t sizeAfter = 0;
    bool mergeable = false;  // a typed cell: a further digit in it may join the step
  };
  void Push(Step step);
  void Apply(MemoryImage& image, const std::vector<uint8_t>& bytes, size_t offset, size_t size,
             size_t otherSize);

  std::deque<Step> steps_;
  size_t done_ = 0;  // steps_[0 .. done_) are applied
  size_t storedBytes_ = 0;
  std::vector<uint8_t> current_;
  size_t changedFrom_ = 0, changedTo_ = 0;
  bool sizeChanged_ = false;
};

}  // namespace veldrix

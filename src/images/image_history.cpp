/*
 * Records image changes as byte-range differences and replays them in either direction. Sync and
 * Change each build a step and hand it to Push, which drops undone steps and trims old ones; Undo
 * and Redo move done_ across the list and let Apply write one side of a step back. Each of these
 * paths ends with current_ equal to the image, which is what the next Sync compares against.
 */
#include "images/image_history.h"

#include <algorithm>
#include <cstring>

namespace veldrix {

void ImageHistory::Reset(const MemoryImage& image) {
  steps_.clear();
  done_ = 0;
  storedBytes_ = 0;
  current_ = image.Bytes();
}

bool ImageHistory::Sync(const MemoryImage& image) {
  const std::vector<uint8_t>& now = image.Bytes();
  if (now == current_) return false;
  // The smallest range holding every difference: a read of a few blocks stores only them.
  const size_t common = std::min(now.size(), current_.size());
  // With equal sizes both ends are trimmed: 8 bytes differing at 2 and 5 give the range [2, 6).
  // With different sizes the range runs to both ends, so the step also holds the bytes gained or
  // lost.
  size_t first = 0;
  while (first < common && now[first] == current_[first]) ++first;
  size_t endBefore = current_.size(), endAfter = now.size();
  if (now.size() == current_.size()) {
    while (endBefore > first && now[endBefore - 1] == current_[endBefore - 1]) --endBefore;
    endAfter = endBefore;
  }
  Step step;
  step.offset = first;
  step.before.assign(current_.begin() + static_cast<std::ptrdiff_t>(first),
                     current_.begin() + static_cast<std::ptrdiff_t>(endBefore));
  step.after.assign(now.begin() + static_cast<std::ptrdiff_t>(first),
                    now.begin() + static_cast<std::ptrdiff_t>(endAfter));
  step.sizeBefore = current_.size();
  step.sizeAfter = now.size();
  changedFrom_ = first;
  changedTo_ = std::max(endBefore, endAfter);
  sizeChanged_ = step.sizeBefore != step.sizeAfter;
  current_ = now;
  Push(std::move(step));
  return true;
}

// The image must equal Current() on entry: current_ is overwritten below, so an earlier unsynced
// difference would be in no step.
void ImageHistory::Change(MemoryImage& image, size_t offset, const std::vector<uint8_t>& bytes,
                          uint8_t gapFill, bool merge, bool typing) {
  if (bytes.empty()) return;
  const size_t sizeBefore = image.Size();
  const size_t end = offset + bytes.size();
  const size_t sizeAfter = std::max(sizeBefore, end);
  // The step's range starts at the old end when the change lies past it: the gap is part of it.
  const size_t from = std::min(offset, sizeBefore);
  Step step;
  step.offset = from;
  step.sizeBefore = sizeBefore;
  step.sizeAfter = sizeAfter;
  step.before.assign(image.Bytes().begin() + static_cast<std::ptrdiff_t>(from),
                     image.Bytes().begin() +
                         static_cast<std::ptrdiff_t>(std::min(end, sizeBefore)));
  // Two bytes at offset 104 of a 100-byte image give from 100, end 106, an empty before and an
  // after of four gapFill bytes plus the two.
  std::vector<uint8_t> grown = image.Bytes();
  if (grown.size() < sizeAfter) grown.resize(sizeAfter, gapFill);
  std::memcpy(grown.data() + offset, bytes.data(), bytes.size());
  step.after.assign(grown.begin() + static_cast<std::ptrdiff_t>(from),
                    grown.begin() + static_cast<std::ptrdiff_t>(end));
  const size_t position = image.Position();
  image.Assign(std::move(grown));
  image.SetPosition(position);
  current_ = image.Bytes();
  changedFrom_ = from;
  changedTo_ = end;
  sizeChanged_ = sizeBefore != sizeAfter;
  // Joining needs the newest step to be applied; a step from Sync is never mergeable, so it ends
  // the run.
  if (merge && done_ > 0 && done_ == steps_.size()) {
    Step& last = steps_.back();
    if (last.mergeable && last.offset == step.offset && last.after.size() == step.after.size() &&
        last.sizeAfter == step.sizeBefore) {
      // The older before stays, so one Undo takes back the whole run. Equal lengths leave
      // storedBytes_ correct without Push.
      last.after = std::move(step.after);
      last.sizeAfter = step.sizeAfter;
      return;
    }
  }
  step.mergeable = typing;
  Push(std::move(step));
}

void ImageHistory::Push(Step step) {
  // A new step after an Undo: the undone steps can no longer be redone.
  while (steps_.size() > done_) {
    storedBytes_ -= steps_.back().before.size() + steps_.back().after.size();
    steps_.pop_back();
  }
  storedBytes_ += step.before.size() + step.after.size();
  steps_.push_back(std::move(step));
  done_ = steps_.size();
  // done_ equals the step count here, so it drops with each step removed from the front.
  while (steps_.size() > 1 && (steps_.size() > kMaxSteps || storedBytes_ > kMaxBytes)) {
    storedBytes_ -= steps_.front().before.size() + steps_.front().after.size();
    steps_.pop_front();
    --done_;
  }
}

void ImageHistory::Apply(MemoryImage& image, const std::vector<uint8_t>& bytes, size_t offset,
                         size_t size, size_t otherSize) {
  std::vector<uint8_t> out = image.Bytes();
  // The zeros never survive: a step that changes the size has a range reaching the end of the
  // larger image.
  out.resize(size, 0);
  if (!bytes.empty()) std::memcpy(out.data() + offset, bytes.data(), bytes.size());
  const size_t position = std::min(image.Position(), size);
  image.Assign(std::move(out));
  image.SetPosition(position);
  current_ = image.Bytes();
  changedFrom_ = offset;
  // Undoing growth from 100 to 106 has no bytes to write, yet reports [100, 106) so the vanished
  // tail counts as changed.
  changedTo_ = size == otherSize ? offset + bytes.size()
                                 : std::max({offset + bytes.size(), size, otherSize});
  sizeChanged_ = size != otherSize;
}

bool ImageHistory::Undo(MemoryImage& image) {
  if (done_ == 0) return false;
  // The step stays in the list, where Redo finds it at index done_.
  const Step& step = steps_[--done_];
  Apply(image, step.before, step.offset, step.sizeBefore, step.sizeAfter);
  return true;
}

bool ImageHistory::Redo(MemoryImage& image) {
  if (done_ >= steps_.size()) return false;
  const Step& step = steps_[done_++];
  Apply(image, step.after, step.offset, step.sizeAfter, step.sizeBefore);
  return true;
}

}  // namespace veldrix

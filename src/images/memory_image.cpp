/*
 * Moves bytes and low-byte-first words in and out of one growing buffer. Stream calls all end in
 * Write and Read, which advance pos_ by what they copied, while WordAt and PutWord take an offset
 * and leave pos_ alone. SetSize does not move pos_ either, so it may lie past the end: Read then
 * returns 0 and Write fills the gap.
 */
#include "images/memory_image.h"

#include <algorithm>
#include <cstring>

namespace veldrix {

void MemoryImage::SetSize(size_t size) { bytes_.resize(size, 0); }

void MemoryImage::Clear() {
  bytes_.clear();
  pos_ = 0;
}

size_t MemoryImage::Write(const uint8_t* data, size_t n) {
  if (n == 0) return 0;
  if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n, 0);
  std::memcpy(bytes_.data() + pos_, data, n);
  pos_ += n;
  return n;
}

size_t MemoryImage::Read(uint8_t* data, size_t n) {
  if (pos_ >= bytes_.size()) return 0;
  size_t got = std::min(n, bytes_.size() - pos_);
  std::memcpy(data, bytes_.data() + pos_, got);
  pos_ += got;
  return got;
}

void MemoryImage::WriteWord(uint16_t w) {
  const uint8_t b[2] = {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
  Write(b, 2);
}

bool MemoryImage::ReadWord(uint16_t& w) {
  // Preloading w's own bytes keeps what a short read misses: 0x3FFF with only 0x12 left becomes
  // 0x3F12 and false.
  uint8_t b[2] = {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
  size_t got = Read(b, 2);
  w = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return got == 2;
}

uint16_t MemoryImage::WordAt(size_t offset, uint16_t fallback) const {
  if (offset + 2 > bytes_.size()) return fallback;
  return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

void MemoryImage::PutWord(size_t offset, uint16_t w) {
  if (offset + 2 > bytes_.size()) bytes_.resize(offset + 2, 0);
  bytes_[offset] = static_cast<uint8_t>(w & 0xFF);
  bytes_[offset + 1] = static_cast<uint8_t>(w >> 8);
}

void MemoryImage::Assign(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  pos_ = 0;
}

size_t PadToBlock(size_t n, MemoryImage& image) {
  // Rounds up: 17 gives 32, so bytes 17 to 31 are filled.
  size_t m = (n + 15) / 16 * 16;
  if (image.Size() < m) image.SetSize(m);
  for (size_t i = n; i < m; ++i) {
    image.SetPosition(i);
    image.WriteByte(0xFF);
  }
  image.SetPosition(0);
  return m;
}

}  // namespace veldrix

#pragma once
// A memory image: a growable byte stream with a current position. Writing at or past the end
// extends the stream (a gap before the position reads as 0x00); reading returns the number of
// bytes actually read and leaves the rest of the destination untouched; SetSize truncates or
// extends (new bytes 0x00); Clear gives size 0 and position 0.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldrix {

class MemoryImage {
 public:
  MemoryImage() = default;
  explicit MemoryImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }
  void SetSize(size_t size);
  void Clear();

  // At the position; advance it.
  size_t Write(const uint8_t* data, size_t n);
  size_t Read(uint8_t* data, size_t n);
  void WriteByte(uint8_t b) { Write(&b, 1); }
  bool ReadByte(uint8_t& b) { return Read(&b, 1) == 1; }
  // 16-bit words, low byte first.
  void WriteWord(uint16_t w);
  // Reads two bytes into w (low byte first); when fewer are there, w keeps its old bytes for
  // the missing ones and false comes back.
  bool ReadWord(uint16_t& w);

  // Random access without touching the position.
  uint8_t ByteAt(size_t offset) const { return bytes_[offset]; }
  // The word at offset when two bytes are there, else the fallback.
  uint16_t WordAt(size_t offset, uint16_t fallback) const;
  void PutWord(size_t offset, uint16_t w);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Assign(std::vector<uint8_t> bytes);

  bool operator==(const MemoryImage& other) const { return bytes_ == other.bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// The erased 14-bit PIC word: fill of the combined image and default configuration word.
constexpr uint16_t kErasedWord = 0x3FFF;

// Brings a byte count of an EEPROM write up to a whole number of 16-byte blocks: bytes n..m-1
// of the image become 0xFF (the image grows to m bytes when shorter), bytes below n are kept,
// the position goes to 0, and m comes back. 0 stays 0.
size_t PadToBlock(size_t n, MemoryImage& image);

}  // namespace veldrix

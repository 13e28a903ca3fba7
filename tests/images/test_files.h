/*
 * Writes and reads whole files as raw bytes, and builds byte vectors from 16-bit words or from a
 * computed pattern.
 */
#pragma once
// Small file helpers for the image tests.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using namespace veldrix;

inline void PutFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps line ends as given, and trunc drops the tail of a longer earlier file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string GetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    // Low byte first: 0x3F7F becomes 7F 3F.
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// Bytes 0..n-1 with a pattern that differs between neighbouring bytes and between blocks.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> out(n);
  // i / 256 tells the blocks apart: byte 0 is 0 and byte 256 is 1, where 256 * 7 alone would wrap
  // to 0.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 7 + i / 256 + seed) & 0xFF);
  return out;
}

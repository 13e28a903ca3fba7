// Arbitrary bytes as the text of a HEX file: splitting into lines and reading the records must
// neither crash nor grow the image past its bound, and whatever image comes out must write and
// read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "images/combined_image.h"
#include "images/image_files.h"
#include "images/intel_hex.h"

using namespace veldrix;

namespace {

// Count and address fields hold at most 2 and 4 characters worth at most 255 each.
constexpr size_t kLargestImage = (255 * 0x11) + (255 * 0x1111);
constexpr size_t kRoundTripImage = 0x1000;
// Above the data part of the combined layout (0x4200), so that every branch of the split runs.
constexpr size_t kSplitImage = 0x4400;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitTextLines(text);
  for (const std::string& line : lines) {
    Check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
    Check(line.find('\0') == std::string::npos);
  }

  MemoryImage image;
  ParseHexLines(lines, image);
  Check(image.Size() <= kLargestImage);
  Check(image.Position() == 0);

  // Writing the image and reading it back must give it unchanged. The outcome of this and of
  // the split does not depend on the size, and on the near-1 MiB images that stray characters
  // give they would only slow the fuzzer down, so they run on smaller images.
  if (image.Size() <= kRoundTripImage) {
    MemoryImage config;
    MemoryImage copy(image.Bytes());
    std::string written;
    for (const auto& line : HexFileLines(copy, copy.Size(), false, config))
      written += line + "\r\n";
    MemoryImage back;
    ParseHexLines(SplitTextLines(written), back);
    Check(back == image);
  }
  if (image.Size() > kSplitImage) return 0;

  MemoryImage config;
  uint16_t configWord = 0;
  ConfigWordsOfProgram(image, true, config, configWord);
  MemoryImage dataImage;
  SplitCombinedWords(image, config, dataImage, 256);
  Check(dataImage.Size() <= 256);
  const std::vector<uint8_t>& bytes = image.Bytes();
  for (size_t high = 1; high < bytes.size(); high += 2) Check(bytes[high] <= 0x3F);
  return 0;
}

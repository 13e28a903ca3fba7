/*
 * Compares byte vectors position by position and checks the counts, the first difference, the
 * direction of changed bits and the listed bytes, including when one side is too short.
 */
#include "images/image_diff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;

// Bits are counted from expected to found, so swapping the arguments would swap set and cleared.
TEST(ImageDiffTest, CountsBytesAndBitsOverEveryDifference) {
  // 0x0F -> 0x0B clears one bit; 0x10 -> 0x31 sets two; 0xAA stays.
  const ImageDiff d = DiffBytes(Bytes{0xAA, 0x0B, 0x31}, Bytes{0xAA, 0x0F, 0x10}, 3);
  EXPECT_EQ(d.Compared, 3u);
  EXPECT_EQ(d.Differing, 2u);
  EXPECT_EQ(d.First, 1u);
  EXPECT_EQ(d.FoundFirst, 0x0B);
  EXPECT_EQ(d.ExpectedFirst, 0x0F);
  EXPECT_EQ(d.BitsSet, 2u);
  EXPECT_EQ(d.BitsCleared, 1u);
  EXPECT_FALSE(d.AllFoundErased);
  EXPECT_EQ(d.Offsets, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(d.FoundBytes, (Bytes{0x0B, 0x31}));
  EXPECT_EQ(d.ExpectedBytes, (Bytes{0x0F, 0x10}));
}

TEST(ImageDiffTest, IdenticalAndErasedCases) {
  EXPECT_TRUE(DiffBytes(Bytes{1, 2, 3}, Bytes{1, 2, 3, 4}, 3).Identical());
  const ImageDiff erased = DiffBytes(Bytes(4, 0xFF), Bytes{0x00, 0xFF, 0x12, 0xFF}, 4);
  EXPECT_TRUE(erased.AllFoundErased);
  EXPECT_EQ(erased.Differing, 2u);
  // 0x00 to 0xFF sets 8 bits; 0x12 already has two set, leaving 6.
  EXPECT_EQ(erased.BitsSet, 8u + 6u);
  EXPECT_EQ(erased.BitsCleared, 0u);
  // Nothing compared must not pass as "all erased", which would suggest an empty device.
  EXPECT_FALSE(DiffBytes(Bytes{}, Bytes{}, 0).AllFoundErased);
}

TEST(ImageDiffTest, APositionPastEitherEndDiffers) {
  // The reference is shorter: its missing byte reads 0xFF, and still counts as a difference.
  const ImageDiff shortRef = DiffBytes(Bytes{0x01, 0xFF}, Bytes{0x01}, 2);
  EXPECT_EQ(shortRef.Differing, 1u);
  EXPECT_EQ(shortRef.First, 1u);
  EXPECT_EQ(shortRef.BitsSet + shortRef.BitsCleared, 0u);
  const ImageDiff shortFound = DiffBytes(Bytes{0x01}, Bytes{0x01, 0x00}, 2);
  EXPECT_EQ(shortFound.Differing, 1u);
  EXPECT_EQ(shortFound.FoundFirst, 0xFF);
  EXPECT_EQ(shortFound.BitsSet, 8u);
}

}  // namespace

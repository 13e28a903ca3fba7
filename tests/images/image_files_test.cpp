/*
 * Checks loading and saving of image files, where the file name alone selects HEX text or raw
 * bytes, and taking configuration words out of a loaded program. Loading replaces the image on
 * success and keeps its bytes on failure; a failed save must leave the old file as it was. Both
 * are tried on real files in a temporary directory, with system limits and permissions used to
 * force the failures. The last test joins the steps: a combined file is written, loaded and split,
 * and must give back the memories it was made from.
 */
#include "images/image_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <ostream>

#include "images/combined_image.h"
#include "images/intel_hex.h"
#include "test_files.h"

using namespace veldrix;

namespace {

struct NameCase {
  std::string name;
  bool hex;
};
// The quotes keep the empty name and names with spaces readable in failure messages.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class IsHexNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(IsHexNameTest, Kind) {
  EXPECT_EQ(IsHexName(GetParam().name), GetParam().hex) << GetParam().name;
}

// Case does not matter, and folders play no part, so "x.hex/" has no file name to judge. The bare
// name ".hex" counts as HEX. Ending in .hex is not enough, though: "a.hex.hex" is expected to be
// binary.
INSTANTIATE_TEST_SUITE_P(
    Names, IsHexNameTest,
    testing::Values(NameCase{"A.HEX", true}, NameCase{"a.Hex", true}, NameCase{"a.hex", true},
                    NameCase{"/dir.hex/prog.hex", true}, NameCase{"/dir/prog.hex", true},
                    NameCase{"proj.hex files/prog.hex", true},
                    NameCase{"proj.hex files/prog.bin", false},
                    NameCase{"/a.HEX/b.hex/prog", false}, NameCase{"x.hex/", false},
                    NameCase{"/d/a.hex.bak", false}, NameCase{"/d/.hex", true},
                    NameCase{"a.hex.bak", false}, NameCase{"a.hex.hex", false},
                    NameCase{"noext", false}, NameCase{"prog.bin", false}, NameCase{"hex", false},
                    NameCase{".hex", true}, NameCase{"a.hexx", false}, NameCase{"", false}));

TEST(LoadImageFileTest, HexByNameAnyCase) {
  TempDir dir;
  PutFile(dir.File("prog.HEX"), ":03000000010203F7\r\n:00000001FF\r\n");
  // A longer image with its position in the middle: the load must drop all 100 old bytes, not just
  // overwrite the first three, and put the position back to 0.
  MemoryImage image(std::vector<uint8_t>(100, 0x77));
  image.SetPosition(50);
  ASSERT_TRUE(LoadImageFile(dir.File("prog.HEX"), image));
  EXPECT_EQ(image.Bytes(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(image.Position(), 0u);
}

// The file's own name decides, not its folder: a HEX file in "proj.hex files" is read as HEX,
// a binary file in it byte for byte.
TEST(LoadImageFileTest, FolderNamedLikeAHexFilePlaysNoPart) {
  TempDir dir;
  const std::string folder = dir.File("proj.hex files");
  std::filesystem::create_directories(folder);
  // The same text goes under both names, so the name alone makes the difference: three bytes from
  // the records or all 32 characters as they stand.
  const std::string text = ":03000000010203F7\r\n:00000001FF\r\n";
  PutFile(folder + "/prog.hex", text);
  PutFile(folder + "/prog.bin", text);
  MemoryImage image;
  ASSERT_TRUE(LoadImageFile(folder + "/prog.hex", image));
  EXPECT_EQ(image.Bytes(), (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(LoadImageFile(folder + "/prog.bin", image));
  EXPECT_EQ(image.Bytes(), std::vector<uint8_t>(text.begin(), text.end()));
  // And a save under the HEX name writes HEX text, one under the binary name raw bytes.
  MemoryImage bytes(std::vector<uint8_t>{1, 2, 3});
  MemoryImage config;
  SaveImageFile(folder + "/out.hex", bytes, 3, false, config);
  EXPECT_EQ(GetFile(folder + "/out.hex"), text);
  SaveImageFile(folder + "/out.bin", bytes, 3, false, config);
  EXPECT_EQ(GetFile(folder + "/out.bin"), std::string("\x01\x02\x03", 3));
}

// A UTF-8 byte-order mark in front of a HEX file is no part of the first record; only a mark at
// the very start is skipped, and a binary file keeps it as data.
TEST(LoadImageFileTest, ByteOrderMarkInFrontOfAHexFileIsSkipped) {
  TempDir dir;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string text = ":03000000010203F7\r\n:02001000AABB89\r\n:00000001FF\r\n";
  PutFile(dir.File("bom.hex"), bom + text);
  PutFile(dir.File("plain.hex"), text);
  MemoryImage withMark, without;
  ASSERT_TRUE(LoadImageFile(dir.File("bom.hex"), withMark));
  ASSERT_TRUE(LoadImageFile(dir.File("plain.hex"), without));
  // The second record puts two bytes at 0x10, which makes the size 0x12 even if the first record
  // were lost. That is why the whole images are compared as well.
  EXPECT_EQ(withMark.Size(), 0x12u);
  EXPECT_EQ(withMark, without);
  PutFile(dir.File("bom.bin"), bom + "ab");
  MemoryImage raw;
  ASSERT_TRUE(LoadImageFile(dir.File("bom.bin"), raw));
  EXPECT_EQ(raw.Bytes(), (std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 'a', 'b'}));
}

TEST(LoadImageFileTest, OtherNamesByteForByte) {
  TempDir dir;
  const std::string text = ":03000000010203F7\r\n:00000001FF\r\n";
  for (const char* name : {"prog.bin", "prog", "prog.hex.bak"}) {
    PutFile(dir.File(name), text);
    MemoryImage image(std::vector<uint8_t>{1});
    ASSERT_TRUE(LoadImageFile(dir.File(name), image));
    EXPECT_EQ(image.Bytes(), std::vector<uint8_t>(text.begin(), text.end())) << name;
  }
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The zeros and the CR LF must come through a binary load unchanged.
  std::string binary("\x00\x01\xFF\r\n\x00", 6);
  PutFile(dir.File("zeros.bin"), binary);
  MemoryImage image;
  LoadImageFile(dir.File("zeros.bin"), image);
  EXPECT_EQ(image.Bytes(), std::vector<uint8_t>(binary.begin(), binary.end()));
}

TEST(LoadImageFileTest, FailedReadKeepsTheImageAndNamesTheFile) {
  TempDir dir;
  const std::vector<uint8_t> before = Pattern(300);
  // Two missing files, one of each kind, and a directory, which exists but cannot be read as a
  // file.
  for (const std::string& name : {dir.File("missing.hex"), dir.File("missing.bin"), dir.Path()}) {
    MemoryImage image(before);
    image.SetPosition(17);
    try {
      LoadImageFile(name, image);
      FAIL() << "no error for " << name;
    } catch (const FileError& e) {
      // The message must contain the path, so that the user can tell which file failed.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_EQ(image.Bytes(), before);
    // The bytes survive a failed load but the position does not: it goes from 17 to 0, as after a
    // successful one.
    EXPECT_EQ(image.Position(), 0u);
  }
}

// Neither the count of 3 nor the request for a configuration record has an effect under a binary
// name; all 70 bytes are written and nothing else.
TEST(SaveImageFileTest, BinaryNameWritesEveryByteWhateverTheCount) {
  TempDir dir;
  MemoryImage image(Pattern(70));
  MemoryImage config(std::vector<uint8_t>(16, 0));
  SaveImageFile(dir.File("x.bin"), image, 3, true, config);
  std::string expected(image.Bytes().begin(), image.Bytes().end());
  EXPECT_EQ(GetFile(dir.File("x.bin")), expected);
}

// Under a HEX name the count limits the output: bytes 4 and 5 of the image are left out. The flag
// adds the eight configuration words as one record at 0x4000.
TEST(SaveImageFileTest, HexNameWritesTheCountAndTheConfigRecord) {
  TempDir dir;
  MemoryImage image(std::vector<uint8_t>{1, 2, 3, 4, 5});
  MemoryImage config(Words({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  SaveImageFile(dir.File("X.Hex"), image, 3, true, config);
  EXPECT_EQ(GetFile(dir.File("X.Hex")),
            ":03000000010203F7\r\n:10400000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FC0\r\n:00000001FF\r\n");
  // The configuration image is still passed, but without the flag its record is missing.
  SaveImageFile(dir.File("d.hex"), image, 3, false, config);
  EXPECT_EQ(GetFile(dir.File("d.hex")), ":03000000010203F7\r\n:00000001FF\r\n");
}

// A file-size limit below the new file's size makes the write fail half-way (EFBIG), even for
// root, which ignores directory permissions.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so an object should live only around the call under
  // test.
  explicit FileSizeLimit(rlim_t bytes) {
    // This has to come before the limit is lowered: by default SIGXFSZ ends the process, and only
    // when it is ignored does the write return an error.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    // Only the soft limit changes. A process without privileges could not raise a lowered hard
    // limit again.
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Undone in reverse order, so the signal stays ignored until the old limit is back.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // A copy would restore the limit and the handler a second time.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// Counts direct entries of any kind, without descending into folders.
size_t EntryCount(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                           std::filesystem::directory_iterator()));
}

TEST(SaveImageFileTest, WriteFailingHalfWayKeepsTheOldFileByteForByte) {
  TempDir dir;
  const std::string old = "old contents\r\nthat must survive\r\n";
  // 20000 bytes exceed the limit of 4096 as raw bytes and even more so as HEX text, so both kinds
  // of save fail after part of the data.
  MemoryImage image(Pattern(20000));
  MemoryImage config;
  for (const char* name : {"keep.bin", "keep.hex"}) {
    PutFile(dir.File(name), old);
    {
      // The inner block ends the limit before the old file is read back and before the next round
      // writes its own.
      FileSizeLimit limit(4096);
      EXPECT_THROW(SaveImageFile(dir.File(name), image, image.Size(), false, config), FileError);
    }
    EXPECT_EQ(GetFile(dir.File(name)), old) << name;
  }
  EXPECT_EQ(EntryCount(dir.Path()), 2u);  // no temporary file left behind
}

// A writable file in a folder the user cannot write is still saved (in place).
TEST(SaveImageFileTest, ReadOnlyDirectoryStillSavesAWritableFile) {
  // For root the mode set below would have no effect, and the test would pass without trying
  // anything.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir dir;
  const std::string old = "old";
  PutFile(dir.File("p.bin"), old);
  ::chmod(dir.Path().c_str(), 0500);
  // Mode 0500 on the folder forbids creating a temporary file beside the target, so a save that
  // relied on one alone would fail here.
  MemoryImage image(Pattern(10));
  MemoryImage config;
  // The macro catches an exception, so the folder's permissions are restored even if the save
  // fails.
  EXPECT_NO_THROW(SaveImageFile(dir.File("p.bin"), image, 10, false, config));
  ::chmod(dir.Path().c_str(), 0700);
  const std::vector<uint8_t> bytes = Pattern(10);
  EXPECT_EQ(GetFile(dir.File("p.bin")), std::string(bytes.begin(), bytes.end()));
}

// A path through a plain file cannot be opened for either kind of name, and neither can an empty
// name. Each must end in a FileError, with the plain file left as it was.
TEST(SaveImageFileTest, DirectoryPartThatIsAFileFails) {
  TempDir dir;
  PutFile(dir.File("plain"), "x");
  MemoryImage image(Pattern(10));
  MemoryImage config;
  EXPECT_THROW(SaveImageFile(dir.File("plain") + "/p.hex", image, 10, false, config), FileError);
  EXPECT_THROW(SaveImageFile(dir.File("plain") + "/p.bin", image, 10, false, config), FileError);
  EXPECT_THROW(SaveImageFile("", image, 10, false, config), FileError);
  EXPECT_EQ(GetFile(dir.File("plain")), "x");
}

// An input program and what is expected of it: the return value, the configuration image and the
// separate configuration word.
struct TakeCase {
  std::string name;
  std::vector<uint8_t> program;
  bool isPic;
  bool taken;
  std::vector<uint8_t> config;  // ConfigImage afterwards
  // The last of the eight words, or 0x3FFF when the program does not contain it or nothing is
  // taken.
  uint16_t configWord;
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

// Unlike any words in the programs below, so a refused case shows that the image was not touched.
const std::vector<uint8_t> kOldConfig =
    Words({0x1111, 0x2222, 0x3333, 0x0444, 0x0555, 0x0666, 0x0777, 0x0888});

// Gives 0x4000 erased bytes followed by the first tailBytes bytes of eight configuration words. At
// most 16 may be asked for; more would read past the end of the tail.
std::vector<uint8_t> ProgramWithTail(size_t tailBytes) {
  std::vector<uint8_t> program(0x4000, 0xFF);
  std::vector<uint8_t> tail =
      Words({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x0101, 0x0202, 0x0303, 0x3FF5});
  program.insert(program.end(), tail.begin(), tail.begin() + static_cast<long>(tailBytes));
  return program;
}

class TakeConfigWordsTest : public testing::TestWithParam<TakeCase> {};

TEST_P(TakeConfigWordsTest, Words) {
  const TakeCase& c = GetParam();
  MemoryImage program(c.program);
  MemoryImage config(kOldConfig);
  // No case expects 0x1234, so the function has to set the word on every path, also when it
  // returns false.
  uint16_t configWord = 0x1234;
  EXPECT_EQ(ConfigWordsOfProgram(program, c.isPic, config, configWord), c.taken);
  EXPECT_EQ(config.Bytes(), c.config);
  EXPECT_EQ(configWord, c.configWord);
  // Taking the words only reads the program; masking it is left to SplitCombinedWords.
  EXPECT_EQ(program.Bytes(), c.program);
}

// An AVR is refused even with the same bytes. A PIC program needs at least 0x4000 bytes: one less
// is refused, while exactly that many is accepted with eight erased words, though it holds none
// itself. With 14 or 15 tail bytes seven words are whole, and the eighth, with the configuration
// word, becomes 0x3FFF.
INSTANTIATE_TEST_SUITE_P(
    Files, TakeConfigWordsTest,
    testing::Values(
        TakeCase{"PicUpTo400F", ProgramWithTail(16), true, true,
                 Words({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x0101, 0x0202, 0x0303, 0x3FF5}), 0x3FF5},
        TakeCase{"AvrKeepsConfig", ProgramWithTail(16), false, false, kOldConfig, 0x3FFF},
        TakeCase{"ShorterThan4000", std::vector<uint8_t>(0x3FFF, 0), true, false, kOldConfig,
                 0x3FFF},
        TakeCase{"EndsAt400ESevenWords", ProgramWithTail(14), true, true,
                 Words({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x0101, 0x0202, 0x0303, 0x3FFF}), 0x3FFF},
        TakeCase{"HalfWordAtTheEndIsNotAWord", ProgramWithTail(15), true, true,
                 Words({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x0101, 0x0202, 0x0303, 0x3FFF}), 0x3FFF},
        TakeCase{"Exactly4000", ProgramWithTail(0), true, true,
                 Words({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}), 0x3FFF}),
    [](const auto& testCase) { return testCase.param.name; });

// The combined file of the current images: for a HEX name the bytes the export writes, for a
// binary name the combined image itself; the images stay as they were, and the file splits back
// into the same memories.
TEST(SaveCombinedFileTest, WritesWhatAnExportOfTheImagesWritesAndChangesNoImage) {
  TempDir dir;
  const MemoryImage program(Pattern(300, 3));  // shorter than the 1024 words of the device
  MemoryImage config(Words({0x3F01, 0x3F02, 0x3F03, 0x3F04, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF2}));
  const MemoryImage data(Pattern(70, 9));  // longer than the 64 data bytes of the device
  const MemoryImage configBefore = config;

  // The export's way: the combined image built in place, then written.
  MemoryImage exported = program;
  // The build takes a configuration image of its own, so the one checked below is passed to
  // WriteCombinedFile alone.
  MemoryImage exportConfig = config;
  const CombinedCounts counts = BuildCombinedImage(exported, exportConfig, data, 1024, 64);
  WriteCombinedHexFile(dir.File("export.hex"), exported, counts.programBytes, counts.dataBytes);

  WriteCombinedFile(dir.File("job.hex"), program, config, data, 1024, 64);
  EXPECT_EQ(GetFile(dir.File("job.hex")), GetFile(dir.File("export.hex")));
  EXPECT_EQ(program.Bytes(), Pattern(300, 3));
  EXPECT_EQ(config, configBefore);
  EXPECT_EQ(data.Bytes(), Pattern(70, 9));

  WriteCombinedFile(dir.File("job.bin"), program, config, data, 1024, 64);
  std::vector<uint8_t> expected = exported.Bytes();
  // A full data part ends at 0x4200 + 2 * 64 = 0x4280; the six data bytes beyond the device's 64
  // are not in the file.
  expected.resize(0x4200 + 2 * 64);
  const std::string raw = GetFile(dir.File("job.bin"));
  EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), expected);

  // The gaps hold erased words in the binary file and have no records in the HEX file, yet both
  // must split into the same memories.
  for (const char* name : {"job.hex", "job.bin"}) {
    MemoryImage back, backConfig, backData;
    ASSERT_TRUE(LoadImageFile(dir.File(name), back));
    const SplitResult split = SplitCombinedWords(back, backConfig, backData, 64);
    EXPECT_TRUE(split.dataTaken) << name;
    EXPECT_EQ(backConfig, configBefore) << name;
    std::vector<uint8_t> firstData = Pattern(70, 9);
    firstData.resize(64);
    EXPECT_EQ(backData.Bytes(), firstData) << name;
    // 2048 bytes are the 1024 program words. The split has cleared the two top bits of what was
    // loaded but not of the exported image, so that side is masked here.
    for (size_t i = 0; i < 2048; i += 2)
      ASSERT_EQ(back.WordAt(i, 0), exported.WordAt(i, 0) & 0x3FFF) << name << " " << i;
  }
}

}  // namespace

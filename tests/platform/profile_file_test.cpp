/*
 * Checks how ProfileFile reads INI text and rewrites it on disk, with whole files compared byte
 * for byte after a write. Most checks are table driven: a row struct, a parameterized suite and a
 * PrintTo that labels the row in a failure. Edit rows copy a fixture into a temporary directory,
 * write one value and compare the result with a second fixture, while read rows query the fixtures
 * in place because reading changes nothing. The remaining tests build small files of their own to
 * pin down quoting, integers, links, failures and edits made behind the object's back.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/file_io.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

// The trailing slash matters, as fixture names are appended directly.
const std::string kIni = std::string(VELDRIX_FIXTURES) + "/ini/";

std::string Fixture(const std::string& name) { return ReadWholeFile(kIni + name); }

struct EditCase {
  const char* name;
  const char* input;  // fixture copied into a temporary directory; nullptr: no file at all
  const char* section;
  const char* key;
  const char* value;
  // Names the fixture that holds the whole file after the write, not the text itself, so line ends
  // and untouched lines are compared too.
  const char* expected;
};
// GoogleTest finds this overload by argument type; without it a failing row would be shown as the
// raw bytes of its pointers.
void PrintTo(const EditCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ProfileEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ProfileEdit, ChangesOnlyTheOneValue) {
  const EditCase& c = GetParam();
  TempDir dir;
  std::string path = dir.File("test.ini");
  // With a null input nothing is put at the path, so the write itself has to create the file.
  if (c.input) WriteFileAtomically(path, Fixture(c.input));
  ProfileFile ini(path);
  ini.WriteString(c.section, c.key, c.value);
  EXPECT_EQ(ReadWholeFile(path), Fixture(c.expected));
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.value);
}

// Some rows spell the section or key in another case than the file does, which must still hit the
// existing entry instead of adding a second one. The lone CR and missing final break rows cover a
// last line that has to be ended properly before anything can follow it. The Cp1251 value is given
// as raw bytes, since no character conversion may happen on the way to the file.
const EditCase kEdits[] = {
    {"CrLfChangeValue", "crlf.ini", "init", "Lang", "3", "crlf_change.expected"},
    {"CrLfAddKeyBeforeBlankLine", "crlf.ini", "init", "COM", "COM3", "crlf_add_key.expected"},
    {"CrLfNewSection", "crlf.ini", "comport", "comport", "COM1", "crlf_new_section.expected"},
    {"LfChangeKeepsKeySpelling", "lf.ini", "0", "LANG0", "Deutsch", "lf_change_case.expected"},
    {"LfAddKeyUsesLf", "lf.ini", "0", "Save Files as", "Sichern", "lf_add_key.expected"},
    {"CommentedKeyIsNotAKey", "comments.ini", "INIT", "lang", "2", "comments_change.expected"},
    {"AddToLastSection", "comments.ini", "1", "smes4", "ok", "comments_add_last.expected"},
    {"KeyInSecondDuplicateSection", "duplicates.ini", "a", "z", "7", "duplicates_second.expected"},
    {"FirstMatchInDuplicates", "duplicates.ini", "A", "X", "5", "duplicates_first.expected"},
    {"AddToFirstDuplicateSection", "duplicates.ini", "a", "w", "5", "duplicates_add.expected"},
    {"Cp1251BytesKept", "cp1251.ini", "1", "data memory", "\xcf\xe0\xec\xff\xf2\xfc",
     "cp1251_change.expected"},
    {"MissingFileIsCreatedWithCrLf", nullptr, "init", "Lang", "0", "missing_created.expected"},
    {"AddAfterLastLineWithoutBreak", "no_final_break.ini", "init", "COM", "COM2",
     "no_final_break_add.expected"},
    {"NewSectionAfterLastLineWithoutBreak", "no_final_break.ini", "rlfiles", "f00", "/tmp/a b.hex",
     "no_final_break_new_section.expected"},
    {"ValueWithBlanks", "blanks.ini", "0", "Panel1", "new  value", "blanks_change.expected"},
    {"AddAfterLastLineEndingInLoneCr", "lone_cr.ini", "s", "New", "1", "lone_cr_add.expected"},
    {"NewSectionAfterLastLineEndingInLoneCr", "lone_cr.ini", "b", "k", "v",
     "lone_cr_new_section.expected"},
    {"AddAfterLastNonBlankLine", "blanks.ini", "0", "READ DEVICE", "LIRE  X",
     "blanks_add.expected"},
};

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Table, ProfileEdit, ::testing::ValuesIn(kEdits),
                         [](const auto& p) { return std::string(p.param.name); });

// The value written equals the stored one, and the differing case of section and key must not
// count as a change.
TEST(ProfileEdit, SameValueLeavesTheFileUntouched) {
  TempDir dir;
  std::string path = dir.File("same.ini");
  WriteFileAtomically(path, Fixture("crlf.ini"));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ProfileFile(path).WriteString("INIT", "lang", "0");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // Equal content alone would not show that the write was skipped; a file put in place of the old
  // one would have another inode number.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadWholeFile(path), Fixture("crlf.ini"));
}

// Several values of a section in one write give the same file as the single writes in order
// (changed keys, added keys, a new section), and the file is replaced once.
TEST(ProfileEdit, WriteStringsEqualsTheSingleWritesInOrder) {
  // Lang and lang are the same key, so the third pair must overwrite the 2 of the first with 4
  // instead of adding a line. The last pair checks that an empty value is stored as well.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Lang", "2"}, {"COM", "COM3"}, {"lang", "4"}, {"s6", ""}};
  // The first pass meets a section that already has Lang, the second one has to create its section
  // before it can add keys.
  for (const char* section : {"init", "new section"}) {
    TempDir dir;
    const std::string one = dir.File("one.ini"), batch = dir.File("batch.ini");
    WriteFileAtomically(one, Fixture("crlf.ini"));
    WriteFileAtomically(batch, Fixture("crlf.ini"));
    // A new object for each write makes every step start from what the previous one left on disk.
    for (const auto& [key, value] : values) ProfileFile(one).WriteString(section, key, value);
    struct stat before {};
    ASSERT_EQ(::stat(batch.c_str(), &before), 0);
    ProfileFile(batch).WriteStrings(section, values);
    struct stat after {};
    ASSERT_EQ(::stat(batch.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << section;  // replaced, not edited in place
    EXPECT_EQ(ReadWholeFile(batch), ReadWholeFile(one)) << section;
  }
}

struct ReadCase {
  const char* name;
  const char* fixture;
  const char* section;
  const char* key;
  const char* expected;  // "<default>" when the default comes back
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FindsTheValue) {
  const ReadCase& c = GetParam();
  ProfileFile ini(kIni + c.fixture);
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
  // The snapshot must give the same answer as the direct read for each row, the missing file and
  // the default included.
  EXPECT_EQ(ini.Snapshot().ReadString(c.section, c.key, "<default>"), c.expected);
}

// The duplicates rows fix the search order: x in section a gives 1, the first match, while z is
// looked for beyond the first section of that name and gives 3. Asking b for x gives the default,
// because only sections with the same name are searched. A missing file also gives the default and
// is no error.
const ReadCase kReads[] = {
    {"Plain", "crlf.ini", "0", "Lang0", "English"},
    {"SectionAndKeyIgnoreCase", "crlf.ini", "INIT", "lANG", "0"},
    {"KeyWithQuestionMark", "lf.ini", "0", "Read?", "Read?"},
    {"TrimmedOfBlanksAndTabs", "comments.ini", "init", "Lang", "1"},
    {"InnerBlanksKept", "blanks.ini", "0", "Panel1", "old  text"},
    {"CommentIsNotAKey", "comments.ini", "init", ";Lang", "<default>"},
    {"FirstDuplicateWins", "duplicates.ini", "a", "x", "1"},
    {"KeyFoundInSecondDuplicate", "duplicates.ini", "a", "z", "3"},
    {"KeyOfOtherSectionNotSeen", "duplicates.ini", "b", "x", "<default>"},
    {"MissingSection", "crlf.ini", "7", "Lang7", "<default>"},
    {"MissingKey", "crlf.ini", "0", "smes1", "<default>"},
    {"MissingFile", "no-such-file.ini", "init", "Lang", "<default>"},
    {"Cp1251ValueUndecoded", "cp1251.ini", "1", "Lang1", "\xd0\xf3\xf1\xf1\xea\xe8\xe9"},
    {"LastLineWithoutBreak", "no_final_break.ini", "init", "Lang", "0"},
};

INSTANTIATE_TEST_SUITE_P(Table, ProfileRead, ::testing::ValuesIn(kReads),
                         [](const auto& p) { return std::string(p.param.name); });

// The default stands for an absent key only; a key with nothing after the equals sign is present
// and yields the empty text.
TEST(ProfileRead, EmptyValueIsNotTheDefault) {
  TempDir dir;
  std::string path = dir.File("e.ini");
  WriteFileAtomically(path, "[s]\r\nk=\r\nkey before=none\r\n");
  EXPECT_EQ(ProfileFile(path).ReadString("s", "k", "dflt"), "");
}

// An empty section name does not reach the lines above the first header, and the stray Lang=5 must
// not be taken as part of init either, hence the 0.
TEST(ProfileRead, KeysBeforeAnySectionAreIgnored) {
  TempDir dir;
  std::string path = dir.File("k.ini");
  WriteFileAtomically(path, "Lang=5\r\n[init]\r\n");
  EXPECT_EQ(ProfileFile(path).ReadString("", "Lang", "dflt"), "dflt");
  EXPECT_EQ(ProfileFile(path).ReadInteger("init", "Lang", 0), 0);
}

// The three mark bytes come before the opening bracket, so a parser that did not skip them would
// miss the header and with it every key of init. Writing has to keep them at the start of the
// file.
TEST(ProfileRead, ByteOrderMarkBeforeTheFirstSection) {
  TempDir dir;
  std::string path = dir.File("bom.ini");
  WriteFileAtomically(path, "\xEF\xBB\xBF[init]\r\nLang=2\r\n");
  ProfileFile ini(path);
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"init"});
  EXPECT_EQ(ini.ReadInteger("init", "Lang", 0), 2);
  ini.WriteInteger("init", "Lang", 1);
  EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF[init]\r\nLang=1\r\n");
}

// One object serves both reads: finding no file the first time must not be remembered once the
// file appears.
TEST(ProfileRead, SeesExternalEdits) {
  TempDir dir;
  std::string path = dir.File("x.ini");
  ProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("init", "COM", "COM1"), "COM1");
  WriteFileAtomically(path, "[init]\nCOM=COM4\n");
  EXPECT_EQ(ini.ReadString("init", "COM", "COM1"), "COM4");
}

// An edit in place that keeps the size, made at once: a reader that kept the parsed file by its
// size or time stamp would miss it.
TEST(ProfileRead, SeesAnEditInPlaceOfTheSameSize) {
  TempDir dir;
  std::string path = dir.File("x.ini");
  WriteFileAtomically(path, "[init]\nCOM=COM2\n");
  ProfileFile ini(path);
  // Taken before the edit, so that it can be compared with later reads of the same path.
  const ProfileSnapshot before = ini.Snapshot();
  EXPECT_EQ(ini.ReadString("init", "COM", "COM1"), "COM2");
  {
    // Opening for input and output together keeps the content, where output alone would truncate
    // the file. The inner block closes the stream, so the byte is on its way to the file before
    // the next read.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // "[init]\n" fills offsets 0 to 6, "COM=" 7 to 10 and "COM2" 11 to 14, so offset 14 is the
    // digit 2 and the size stays at 16 bytes.
    f.seekp(14);
    f.put('3');
  }
  EXPECT_EQ(ini.ReadString("init", "COM", "COM1"), "COM3");
  EXPECT_EQ(ini.Snapshot().ReadString("init", "COM", "COM1"), "COM3");
  // A snapshot answers from the file as it was when it was taken.
  EXPECT_EQ(before.ReadString("init", "COM", "COM1"), "COM2");
  EXPECT_EQ(before.Sections(), std::vector<std::string>{"init"});
}

TEST(ProfileRead, SnapshotKeepsTheValueRules) {
  TempDir dir;
  std::string path = dir.File("q.ini");
  WriteFileAtomically(path, "[s]\nq=\"  two  \"\nn=0x10\n");
  EXPECT_EQ(ProfileFile(path).Snapshot().ReadString("s", "q", ""), "  two  ");
  // In Trimmed mode the quotes belong to the value, and they also shield the blanks inside them
  // from trimming.
  EXPECT_EQ(ProfileFile(path, ProfileFile::Values::Trimmed).Snapshot().ReadString("s", "q", ""),
            "\"  two  \"");
  // The 0x prefix selects hexadecimal, so 0x10 is 16; the text of q is no number and gives the
  // default.
  EXPECT_EQ(ProfileFile(path).Snapshot().ReadInteger("s", "n", 0), 16);
  EXPECT_EQ(ProfileFile(path).Snapshot().ReadInteger("s", "q", -1), -1);
}

struct IntegerCase {
  const char* text;
  // No row has -7 as its parsed value, so getting it back can only mean that the text was
  // rejected.
  int expected;  // with default -7
};
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ProfileInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ProfileInteger, ParsesWholeNumbers) {
  TempDir dir;
  std::string path = dir.File("i.ini");
  // The text goes into the file by hand, not through WriteString, so blanks and malformed numbers
  // reach the parser exactly as given.
  WriteFileAtomically(path, std::string("[init]\r\nLang=") + GetParam().text + "\r\n");
  EXPECT_EQ(ProfileFile(path).ReadInteger("init", "Lang", -7), GetParam().expected);
}

// Both prefixes mean hexadecimal: 0x1A is 16 + 10 = 26 and $ff is 15 * 16 + 15 = 255. The two ends
// of the 32-bit range are accepted, and 2147483648, one past the upper end, gives the default
// instead of wrapping. Trailing characters reject the whole text, so 1a is not read as 1. The rows
// get numbers as test names, as texts such as "-" could not serve.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileInteger,
    ::testing::Values(IntegerCase{"3", 3}, IntegerCase{"  12 ", 12}, IntegerCase{"-4", -4},
                      IntegerCase{"+5", 5}, IntegerCase{"0x1A", 26}, IntegerCase{"$ff", 255},
                      IntegerCase{"2147483647", 2147483647},
                      IntegerCase{"-2147483648", -2147483647 - 1}, IntegerCase{"2147483648", -7},
                      IntegerCase{"", -7}, IntegerCase{"1a", -7}, IntegerCase{"one", -7},
                      IntegerCase{"-", -7}, IntegerCase{"0x", -7}, IntegerCase{"1 2", -7}));

TEST(ProfileInteger, WriteIntegerIsDecimal) {
  TempDir dir;
  std::string path = dir.File("w.ini");
  ProfileFile ini(path);
  ini.WriteInteger("init", "Lang", -12);
  // The file did not exist, so this also shows the section header being created and CR LF used as
  // the line end.
  EXPECT_EQ(ReadWholeFile(path), "[init]\r\nLang=-12\r\n");
  EXPECT_EQ(ini.ReadInteger("init", "Lang", 0), -12);
}

// Sections of the same name are listed separately and in their own spelling, although lookups
// treat a and A as one name.
TEST(ProfileSections, InFileOrderWithDuplicates) {
  EXPECT_EQ(ProfileFile(kIni + "duplicates.ini").Sections(),
            (std::vector<std::string>{"a", "b", "A"}));
  EXPECT_EQ(ProfileFile(kIni + "comments.ini").Sections(), (std::vector<std::string>{"init", "1"}));
  EXPECT_TRUE(ProfileFile(kIni + "no-such-file.ini").Sections().empty());
}

TEST(ProfileSections, NamesAreTrimmed) {
  TempDir dir;
  std::string path = dir.File("s.ini");
  // Three odd headers: blanks outside and inside the brackets, text after the closing bracket,
  // which is ignored, and a missing closing bracket, where the name runs to the end of the line.
  WriteFileAtomically(path, " [ init ] \r\n[0]junk\r\n[open\r\n");
  EXPECT_EQ(ProfileFile(path).Sections(), (std::vector<std::string>{"init", "0", "open"}));
  EXPECT_EQ(ProfileFile(path).ReadString("INIT", "x", "d"), "d");
}

// A write creates a missing file but not the missing folders above it.
TEST(ProfileWriteFailure, RaisesFileErrorWhenTheDirectoryIsMissing) {
  TempDir dir;
  ProfileFile ini(dir.File("no/such/dir/a.ini"));
  EXPECT_THROW(ini.WriteString("init", "Lang", "1"), FileError);
}

TEST(ProfileWriteFailure, UnreadableTargetIsNotReplaced) {
  TempDir dir;
  std::string path = dir.File("is-a-directory.ini");
  std::filesystem::create_directory(path);
  // Something inside the directory lets the last check tell whether it survived the failed write.
  std::filesystem::create_directory(path + "/inside");
  ProfileFile ini(path);
  // Reading tolerates a target it cannot read and returns the default, but writing must not:
  // treating it as empty would discard what is there.
  EXPECT_EQ(ini.ReadString("init", "Lang", "d"), "d");
  EXPECT_THROW(ini.WriteString("init", "Lang", "1"), FileError);
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

// A writable file in a folder the user cannot write is still saved (in place).
TEST(ProfileWriteFailure, ReadOnlyDirectoryStillSavesAWritableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only directory";
  TempDir dir;
  std::string sub = dir.File("ro");
  std::filesystem::create_directory(sub);
  std::string path = sub + "/a.ini";
  // Has to come before the folder is made read-only, since no new file can be created in it
  // afterwards.
  WriteFileAtomically(path, Fixture("crlf.ini"));
  ::chmod(sub.c_str(), 0555);
  ProfileFile ini(path);
  // The macro catches an exception and lets the test go on, so the folder's permissions are
  // restored even when the write fails.
  EXPECT_NO_THROW(ini.WriteString("init", "Lang", "5"));
  ::chmod(sub.c_str(), 0755);
  EXPECT_EQ(ini.ReadString("init", "Lang", ""), "5");
}

// Values that begin or end with a blank or a double quote go into the file inside double quotes
// and read back exactly; others are written as they are.
struct QuotedCase {
  const char* name;
  const char* value;
  const char* line;  // the key's line as written
};
void PrintTo(const QuotedCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ProfileQuoted : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(ProfileQuoted, RoundTripsExactly) {
  const QuotedCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("q.ini");
  ProfileFile(path).WriteString("rlfiles", "rlfile00", c.value);
  EXPECT_EQ(ReadWholeFile(path), std::string("[rlfiles]\r\n") + c.line + "\r\n");
  // A fresh object reads the file as a restarted program would.
  EXPECT_EQ(ProfileFile(path).ReadString("rlfiles", "rlfile00", "<none>"), c.value);
  // Written again over the old value (same text: the file is left alone; another: replaced).
  ProfileFile(path).WriteStrings("rlfiles", {{"rlfile00", "other"}, {"rlfile00", c.value}});
  // The batch names the key twice and the last value wins, which leaves one line and the same file
  // as the first write did.
  EXPECT_EQ(ReadWholeFile(path), std::string("[rlfiles]\r\n") + c.line + "\r\n");
}

// One pair of quotes is put around the value and those inside are not escaped: "a b" with its own
// quotes is stored with two on each side, and a single quote becomes three. Reading removes just
// the outer pair, which restores the value. Only the first and last characters decide, so a"b
// stays bare, and the empty value gets no quotes.
const QuotedCase kQuoted[] = {
    {"TrailingBlank", "x.bin ", "rlfile00=\"x.bin \""},
    {"LeadingBlank", " x.bin", "rlfile00=\" x.bin\""},
    {"LeadingTab", "\tx", "rlfile00=\"\tx\""},
    {"OnlyBlanks", "   ", "rlfile00=\"   \""},
    {"QuotedName", "\"a b\"", "rlfile00=\"\"a b\"\""},
    {"LeadingQuote", "\"start", "rlfile00=\"\"start\""},
    {"TrailingQuote", "end\"", "rlfile00=\"end\"\""},
    {"OneQuote", "\"", "rlfile00=\"\"\""},
    {"InnerQuoteAsItIs", "a\"b", "rlfile00=a\"b"},
    {"InnerBlanksAsTheyAre", "/tmp/a  b.hex", "rlfile00=/tmp/a  b.hex"},
    {"Empty", "", "rlfile00="},
};

INSTANTIATE_TEST_SUITE_P(Table, ProfileQuoted, ::testing::ValuesIn(kQuoted),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ProfileQuoted, ReadStripsOnePairOfQuotesAsWindowsDoes) {
  TempDir dir;
  const std::string path = dir.File("w.ini");
  // Blanks around the value go first, then one pair of quotes if both ends have one. So b keeps
  // the blanks inside its quotes, c keeps its unmatched quote, d loses one of its two pairs, and e
  // is empty but still present.
  WriteFileAtomically(
      path, "[s]\r\na=\"abc\"\r\nb=  \" a b \"  \r\nc=\"open\r\nd=\"\"two\"\"\r\ne=\"\"\r\n");
  ProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("s", "a", ""), "abc");
  EXPECT_EQ(ini.ReadString("s", "b", ""), " a b ");
  EXPECT_EQ(ini.ReadString("s", "c", ""), "\"open");
  EXPECT_EQ(ini.ReadString("s", "d", ""), "\"two\"");
  EXPECT_EQ(ini.ReadString("s", "e", "<none>"), "");
}

// The language file keeps its plain trimming: quotes are part of a text, blanks at the ends go.
TEST(ProfileTrimmed, ValuesAreTrimmedAndQuotesKept) {
  TempDir dir;
  const std::string path = dir.File("lang.ini");
  WriteFileAtomically(path, "[0]\r\nsmes2=\"Read?\"\r\n");
  ProfileFile ini(path, ProfileFile::Values::Trimmed);
  EXPECT_EQ(ini.ReadString("0", "smes2", ""), "\"Read?\"");
  // In this mode no quotes are added, so the blanks go into the file as given and are lost on
  // reading: such a value does not come back exactly.
  ini.WriteString("0", "Lang0", " English ");
  EXPECT_EQ(ReadWholeFile(path), "[0]\r\nsmes2=\"Read?\"\r\nLang0= English \r\n");
  EXPECT_EQ(ini.ReadString("0", "Lang0", ""), "English");
}

// A line break in a value would add lines of its own: nothing is written, the file stays byte
// for byte (and a missing one is not created).
TEST(ProfileLineBreaks, AreNeverWritten) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Written as it is, the first value would add an [init] section with a COM setting of its own.
  // The third begins and ends with a quote, so being quoted does not excuse a line break, and the
  // last shows that the section is not created ahead of the refusal.
  const Case cases[] = {{"rlfiles", "rlfile00", "/tmp/a\n[init]\nCOM=COM4"},
                        {"rlfiles", "rlfile00", "a\rb"},
                        {"rlfiles", "rlfile00", "\"x\r\n\""},
                        {"new section", "rlfile00", "\n"}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("initip.INI");
    const std::string before = "[rlfiles]\r\nrlfile00=/old\r\n";
    WriteFileAtomically(path, before);
    EXPECT_THROW(ProfileFile(path).WriteString(c.section, c.key, c.value), std::invalid_argument);
    // The acceptable pair comes first on purpose: one bad value refuses the whole batch, so k must
    // not reach the file.
    EXPECT_THROW(ProfileFile(path).WriteStrings(c.section, {{"k", "fine"}, {c.key, c.value}}),
                 std::invalid_argument);
    EXPECT_EQ(ReadWholeFile(path), before) << c.value;
    EXPECT_THROW(ProfileFile(dir.File("new.INI")).WriteString(c.section, c.key, c.value),
                 std::invalid_argument);
    EXPECT_FALSE(FileExists(dir.File("new.INI")));
  }
}

// An INI file reached through a symbolic link: the file it leads to is edited, the link stays.
TEST(ProfileWrite, ThroughALinkEditsItsTargetAndKeepsTheLink) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("real"));
  const std::string target = dir.File("real/fIniStr.INI");
  WriteFileAtomically(target, "[comport]\r\ncomport=COM1\r\n");
  // The link text is relative, so it has to be resolved from the folder of the link and not from
  // the working directory.
  std::filesystem::create_symlink("real/fIniStr.INI", dir.File("fIniStr.INI"));
  ProfileFile ini(dir.File("fIniStr.INI"));
  ini.WriteString("comport", "comport", "COM3");
  // Renaming a new file onto the link's own path would turn the link into a regular file and leave
  // the target with the old value.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("fIniStr.INI")));
  EXPECT_EQ(std::filesystem::read_symlink(dir.File("fIniStr.INI")).string(), "real/fIniStr.INI");
  EXPECT_EQ(ReadWholeFile(target), "[comport]\r\ncomport=COM3\r\n");
  EXPECT_EQ(ini.ReadString("comport", "comport", ""), "COM3");
}

}  // namespace

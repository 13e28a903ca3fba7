// Production runs in script mode against the simulated programmer unit: smart cards taken out
// and put back on the unit's swap schedule, chips in the socket with next-device lines. What
// each card holds, the log and the wire conversation are compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/script_runner.h"
#include "platform/clock.h"
#include "production/production_log.h"
#include "production/sha256.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes Pattern(int n, int seed) {
  Bytes bytes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed);
  return bytes;
}

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The time of every log line or produced line as a mask of the same length.
std::string MaskTimes(const std::string& text) {
  static const std::regex kTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  return std::regex_replace(text, kTime, "YYYY-MM-DDTHH:MM:SSZ");
}

// A device line of the log: the fields and the pad column up to the fixed length.
std::string Padded(const std::string& fields) {
  std::string line = fields + ",";
  line.resize(kLogLineLength - 1, '.');
  return line + "\n";
}

// The columns from the station on: this computer, the simulated unit's port, no operator set.
std::string Station() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return std::string(",") + name + ",COM1,,," + VELDRIX_VERSION;
}

class ProductionScript : public ::testing::Test {
 protected:
  ProductionScript() {
    std::filesystem::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", Path("Monit.bin"));
    WriteBytes(Path("card.bin"), image_);
  }

  ProgrammerUnit& Unit(const std::string& setup = "") {
    if (!unit_) unit_ = std::make_unique<ProgrammerUnit>(ParseSetup(setup));
    return *unit_;
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }

  Lines Run(const std::string& script) {
    SimulatedPort port(Unit());
    veldrix::AppEnv env;
    env.port = &port;
    env.clock = &clock_;
    env.workDir = dir_.Path();
    std::ostringstream out;
    status_ = veldrix::RunScriptMode(script, env, out);
    Lines lines;
    std::istringstream in(MaskTimes(out.str()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static Lines Only(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  // SHA-256 of the loaded image with a field (hex) at the address: what a device was sent.
  std::string SentSha(uint32_t address, const std::string& field) const {
    Bytes sent = image_;
    const Bytes bytes = FromHex(field);
    std::copy(bytes.begin(), bytes.end(), sent.begin() + address);
    return Sha256Hex(std::string(sent.begin(), sent.end()));
  }

  // The log line fields of a card device (no read-back), its number at the address.
  std::string CardFields(int run, uint64_t serial, const std::string& written,
                         const std::string& result = "ok", uint32_t address = 0) const {
    return "YYYY-MM-DDTHH:MM:SSZ," + std::to_string(run) + "," + std::to_string(serial) + ",,," +
           written + ",PIC16F(C)84,24C02," + result + ",no,,,,,,," + SentSha(address, written) +
           "," + Station();
  }

  // The runs here are about numbers and the wire of WRITE DEVICE: without the read-backs.
  const std::string kCardScript =
      "processor PIC16F(C)84\nflash 24C02\nload-flash card.bin\nproduction-log runs.csv\n"
      "production-verify off\n";

  TempDir dir_;
  Bytes image_ = Pattern(256, 3);
  std::unique_ptr<ProgrammerUnit> unit_;
  VirtualClock clock_;
  int status_ = -1;
};

struct FieldCase {
  const char* name;
  const char* serial;  // the serial line's words
  uint32_t address;
  std::vector<uint64_t> numbers;
  std::vector<std::string> fields;  // as written, in hex
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class ProductionFields : public ProductionScript,
                         public ::testing::WithParamInterface<FieldCase> {};

// Five cards, one after the other: each holds the loaded image with its own number, the log has
// one whole line per card, and the loaded file is untouched.
TEST_P(ProductionFields, FiveCardsEachWithItsNumber) {
  const FieldCase& c = GetParam();
  Unit("chip=PIC16F84,eeprom=24C02,swap=2");
  const Lines lines = Run(kCardScript + "serial " + c.serial + "\nproduction 5\n");
  ASSERT_EQ(status_, 0) << ::testing::PrintToString(lines);

  ASSERT_EQ(Unit().CardsTakenOut().size(), 5u);
  std::string expectedLog = LogHeader() + "\n";
  Lines expectedProduced;
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Bytes expected = image_;
    const Bytes field = FromHex(c.fields[i]);
    std::copy(field.begin(), field.end(), expected.begin() + c.address);
    EXPECT_EQ(Unit().CardsTakenOut()[i], expected);
    expectedLog += Padded(CardFields(1, c.numbers[i], c.fields[i], "ok", c.address));
    expectedProduced.push_back("produced: " +
                               CardFields(1, c.numbers[i], c.fields[i], "ok", c.address));
  }
  EXPECT_EQ(MaskTimes(ReadBytes(Path("runs.csv"))), expectedLog);
  EXPECT_EQ(Only(lines, "produced: "), expectedProduced);
  EXPECT_EQ(Only(lines, "status: Serial number").size(), 5u);
  EXPECT_EQ(lines.back(), "status: Production run ended: 5 devices written, 0 failed");
  EXPECT_EQ(ReadBytes(Path("card.bin")), std::string(image_.begin(), image_.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ProductionFields,
    ::testing::Values(
        FieldCase{"Bin4BigEndian",
                  "flash 0x10 4 bin 65534 1",
                  0x10,
                  {65534, 65535, 65536, 65537, 65538},
                  {"0000FFFE", "0000FFFF", "00010000", "00010001", "00010002"}},
        FieldCase{"Bin2LittleEndianStep10",
                  "flash 0 2 bin 300 10 le",
                  0,
                  {300, 310, 320, 330, 340},
                  {"2C01", "3601", "4001", "4A01", "5401"}},
        FieldCase{"Bcd3BigEndian",
                  "flash 0xF0 3 bcd 99998 1",
                  0xF0,
                  {99998, 99999, 100000, 100001, 100002},
                  {"099998", "099999", "100000", "100001", "100002"}},
        FieldCase{"Bcd2LittleEndianStep2",
                  "flash 7 2 bcd 1234 2 le",
                  7,
                  {1234, 1236, 1238, 1240, 1242},
                  {"3412", "3612", "3812", "4012", "4212"}},
        FieldCase{"Dec6BigEndian",
                  "flash 0x80 6 dec 42 1",
                  0x80,
                  {42, 43, 44, 45, 46},
                  {"303030303432", "303030303433", "303030303434", "303030303435", "303030303436"}},
        FieldCase{"Dec4LittleEndianAtTheEnd",
                  "flash 252 4 dec 1230 1 le",
                  252,
                  {1230, 1231, 1232, 1233, 1234},
                  {"30333231", "31333231", "32333231", "33333231", "34333231"}},
        FieldCase{"Hex5BigEndian",
                  "flash 0x40 5 hex 703710 1",
                  0x40,
                  {703710, 703711, 703712, 703713, 703714},
                  {"4142434445", "4142434446", "4142434530", "4142434531", "4142434532"}},
        FieldCase{"Hex8LittleEndian",
                  "flash 0 8 hex 255 1 le",
                  0,
                  {255, 256, 257, 258, 259},
                  {"4646303030303030", "3030313030303030", "3130313030303030", "3230313030303030",
                   "3330313030303030"}}),
    [](const ::testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

// The events of one plain WRITE DEVICE of flash on a PIC16F84 card, from its card check on.
std::vector<UnitEvent> SingleWrite(const Bytes& flash) {
  TempDir dir;
  std::filesystem::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", dir.File("Monit.bin"));
  WriteBytes(dir.File("one.bin"), flash);
  ProgrammerUnit unit(ParseSetup("chip=PIC16F84,eeprom=24C02"));
  SimulatedPort port(unit);
  VirtualClock clock;
  veldrix::AppEnv env;
  env.port = &port;
  env.clock = &clock;
  env.workDir = dir.Path();
  std::ostringstream out;
  EXPECT_EQ(veldrix::RunScriptMode(
                "processor PIC16F(C)84\nflash 24C02\nload-flash one.bin\nwrite-device\n", env, out),
            0)
      << out.str();
  const std::vector<UnitEvent>& all = unit.Events();
  auto first = std::find_if(all.begin(), all.end(), [](const UnitEvent& e) {
    return e.kind == UnitEventKind::Control && e.subCode == 16;
  });
  return std::vector<UnitEvent>(first, all.end());
}

// Between two cards only control 16 is on the line, twice a second; each card's conversation is
// byte for byte that of a single WRITE DEVICE of the image with the card's number in it.
TEST_F(ProductionScript, WireOfEachCardIsThatOfOneWriteDevice) {
  Unit("chip=PIC16F84,eeprom=24C02,swap=2");
  Run(kCardScript + "serial flash 0x21 3 dec 7 5\nproduction 3\n");
  ASSERT_EQ(status_, 0);
  const std::vector<UnitEvent>& all = Unit().Events();
  auto firstPoll = std::find_if(all.begin(), all.end(), [](const UnitEvent& e) {
    return e.kind == UnitEventKind::Control && e.subCode == 16;
  });
  const std::vector<UnitEvent> run(firstPoll, all.end());

  std::vector<UnitEvent> expected;
  const char* fields[3] = {"007", "012", "017"};
  for (int i = 0; i < 3; ++i) {
    // Waiting: the first card is there at the first poll; each later one is found after the
    // two polls that see the socket empty.
    if (i > 0) {
      expected.push_back(UnitEvent::Ctrl(16, 0x00));
      expected.push_back(UnitEvent::Ctrl(16, 0x00));
    }
    expected.push_back(UnitEvent::Ctrl(16, 0x01));
    Bytes flash = image_;
    for (int k = 0; k < 3; ++k)
      flash[0x21 + static_cast<size_t>(k)] = static_cast<uint8_t>(fields[i][k]);
    for (const UnitEvent& e : SingleWrite(flash)) expected.push_back(e);
  }
  ASSERT_EQ(run.size(), expected.size());
  for (size_t i = 0; i < run.size(); ++i)
    ASSERT_EQ(run[i].ToStringWithData(), expected[i].ToStringWithData()) << "event " << i;

  // The pauses of 500 ms: one before each repeated poll (four), and the one of each card
  // preparation after its erase (three).
  int halfSeconds = 0;
  for (int64_t us : clock_.Sleeps()) halfSeconds += us == 500000;
  EXPECT_EQ(halfSeconds, 4 + 3);
}

// A broken third card: its line says why, the run stops with status 1, and the next run (after a
// restart) goes on with the number after it, not the failed one.
TEST_F(ProductionScript, FailedThirdCardStopsTheRunAndItsNumberIsNotReused) {
  Unit("chip=PIC16F84,eeprom=24C02,swap=1,badcard=3");
  const Lines first = Run(kCardScript + "serial flash 0 2 bcd 1 1\nproduction 5\nshow-config\n");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(Only(first, "produced: "),
            (Lines{"produced: " + CardFields(1, 1, "0001"), "produced: " + CardFields(1, 2, "0002"),
                   "produced: " + CardFields(1, 3, "0003", "Write Error. Stop All Operation!")}));
  EXPECT_TRUE(Only(first, "config: ").empty()) << "the script went on after the failure";
  EXPECT_EQ(Unit().CardNumber(), 3);

  // The restart: the operator replaces the broken card and the unit is switched off and on
  // (it was left inside the broken block write).
  Unit().ReplaceCard();
  Unit().ResetProtocol();
  const Lines second = Run(kCardScript + "serial flash 0 2 bcd 1 1\nproduction 2\n");
  EXPECT_EQ(status_, 0) << ::testing::PrintToString(second);
  EXPECT_EQ(MaskTimes(ReadBytes(Path("runs.csv"))),
            LogHeader() + "\n" + Padded(CardFields(1, 1, "0001")) +
                Padded(CardFields(1, 2, "0002")) +
                Padded(CardFields(1, 3, "0003", "Write Error. Stop All Operation!")) +
                Padded(CardFields(2, 4, "0004")) + Padded(CardFields(2, 5, "0005")));
}

TEST_F(ProductionScript, NumberTooBigForItsFieldEndsTheRunBeforeWriting) {
  Unit("chip=PIC16F84,eeprom=24C02,swap=1");
  const Lines lines = Run(kCardScript + "serial flash 0 1 dec 8 1\nproduction 5\n");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(Only(lines, "produced: ").size(), 2u);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "error: The serial number 10 does not fit its field: the run ends before writing.");
  EXPECT_EQ(lines.back(), "script: line 7: stopped after an error");
  EXPECT_EQ(Unit().CardsTakenOut().size(), 2u);
  EXPECT_EQ(ReadLog(Path("runs.csv")).size(), 2u);
}

// Chips in the socket: the first is written at once, each later one after a next-device line;
// the verify's counts are in the log; no card check goes out.
TEST_F(ProductionScript, ChipsInTheSocketWaitForNextDeviceLines) {
  Unit("eeprom=24C02");
  const Lines lines = Run(
      "flash 24C02\nload-flash card.bin\nserial flash 0x30 2 bin 513 1\n"
      "production 3\nnext-device\nnext-device\n");
  EXPECT_EQ(status_, 0) << ::testing::PrintToString(lines);
  // The chip is read back: the read-back's digest is that of what was sent.
  auto chip = [&](uint64_t serial, const std::string& written) {
    const std::string sent = SentSha(0x30, written);
    return "produced: YYYY-MM-DDTHH:MM:SSZ,1," + std::to_string(serial) + ",,," + written +
           ",NO PROCESSOR,24C02,ok,yes,0,0,0,0,,," + sent + "," + sent + Station();
  };
  EXPECT_EQ(Only(lines, "produced: "),
            (Lines{chip(513, "0201"), chip(514, "0202"), chip(515, "0203")}));
  EXPECT_EQ(Only(lines, "prompt: "), (Lines(2, "prompt: Insert the next device and press Enter")));
  for (const UnitEvent& e : Unit().Events())
    EXPECT_FALSE(e.kind == UnitEventKind::Control && e.subCode == 16);
  Bytes last = image_;
  last[0x30] = 0x02;
  last[0x31] = 0x03;
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), last);

  // Fewer next-device lines than devices: the run ends when they run out.
  const Lines shorter = Run(
      "flash 24C02\nload-flash card.bin\nserial flash 0x30 2 bin 513 1\nproduction "
      "3\nnext-device\n");
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Only(shorter, "produced: ").size(), 2u);
  EXPECT_EQ(shorter.back(), "status: Production run ended: 2 devices written, 0 failed");
}

// A read-back that differs: the socket holds a 24C01 while a 24C02 is chosen, so the upper half
// of the write wraps onto the lower half. The line says "verify failed" with the verify's counts.
TEST_F(ProductionScript, VerifyDifferenceIsLoggedWithItsCounts) {
  Unit("eeprom=24C01");
  const Lines lines =
      Run("flash 24C02\nload-flash card.bin\nserial flash 0xF0 2 bin 7 1\nproduction 2\n");
  EXPECT_EQ(status_, 1);
  // What the unit gives back: byte i of the read is byte 128 + i % 128 of the write.
  Bytes written = image_;
  written[0xF0] = 0x00;
  written[0xF1] = 0x07;
  size_t differing = 0, bitsSet = 0, bitsCleared = 0;
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t found = written[128 + i % 128], expected = written[i];
    differing += found != expected;
    bitsSet += static_cast<size_t>(__builtin_popcount(found & ~expected & 0xFF));
    bitsCleared += static_cast<size_t>(__builtin_popcount(~found & expected & 0xFF));
  }
  ASSERT_EQ(differing, 128u);
  // The read-back: the write's upper half over its lower half.
  Bytes readBack(256);
  for (size_t i = 0; i < 256; ++i) readBack[i] = written[128 + i % 128];
  EXPECT_EQ(Only(lines, "produced: "),
            (Lines{"produced: YYYY-MM-DDTHH:MM:SSZ,1,7,,,0007,NO PROCESSOR,24C02,verify "
                   "failed,yes,128,0," +
                   std::to_string(bitsSet) + "," + std::to_string(bitsCleared) + ",,," +
                   Sha256Hex(std::string(written.begin(), written.end())) + "," +
                   Sha256Hex(std::string(readBack.begin(), readBack.end())) + Station()}));
  // The report of a failure prints as an error, the found box as a message.
  EXPECT_EQ(Only(lines, "message: "), (Lines{"message: Programmer is find successfully on COM1"}));
  EXPECT_EQ(Only(lines, "error: Verify"), (Lines{"error: Verify Error. Stop All Operation!"}));
}

TEST_F(ProductionScript, BadProductionLinesAreRefusedBeforeAnythingIsSent) {
  const std::pair<const char*, const char*> cases[] = {
      {"production 2\n", "script: line 1: production needs a serial line before it"},
      {"serial flash 0 2 bin 1 1\nnext-device\n",
       "script: line 2: next-device belongs right after a production or production-job line or "
       "another next-device"},
      {"serial flash 0 9 bin 1 1\n", "script: line 1: the width must be 1 to 8 bytes, not '9'"},
      {"serial flash 0 2 bin 1 1\nproduction 0\n",
       "script: line 2: production needs a count of devices from 1 to 100000, not '0'"},
  };
  for (const auto& [script, reason] : cases) {
    SCOPED_TRACE(script);
    EXPECT_EQ(Run(script), (Lines{reason}));
    EXPECT_EQ(status_, 2);
  }
}

TEST_F(ProductionScript, SerialOutsideTheChosenDevicesIsAnError) {
  Unit("eeprom=24C02");
  const Lines noProcessor =
      Run("flash 24C02\nload-flash card.bin\nserial data 0 2 bin 1 1\nproduction 1\n");
  EXPECT_EQ(status_, 1);
  ASSERT_GE(noProcessor.size(), 2u);
  EXPECT_EQ(noProcessor[noProcessor.size() - 2], "error: The chosen devices have no Data memory.");
  EXPECT_EQ(noProcessor.back(), "script: line 4: stopped after an error");
  const Lines outside =
      Run("flash 24C02\nload-flash card.bin\nserial flash 0xFF 2 bin 1 1\nproduction 1\n");
  EXPECT_EQ(status_, 1);
  ASSERT_GE(outside.size(), 2u);
  EXPECT_EQ(outside[outside.size() - 2],
            "error: The serial number at 0xFF (2 bytes) lies outside the EEPROM of 256 bytes.");
  EXPECT_EQ(outside.back(), "script: line 4: stopped after an error");
  EXPECT_FALSE(std::filesystem::exists(Path("production.csv")));
}

// A list of values: each card takes the next line; hex bytes go as they stand, a decimal value in
// the field's format; the log names the line.
TEST_F(ProductionScript, SerialListGivesEachCardTheNextLine) {
  Unit("chip=PIC16F84,eeprom=24C02,swap=1");
  std::ofstream(Path("batch.txt")) << "0x0A1B\n\n77\n";
  const Lines lines = Run(kCardScript + "serial flash 0x20 2 bcd 1 1\nserial-list batch.txt\nproduction 5\n");
  EXPECT_EQ(status_, 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[lines.size() - 2], "error: The list batch.txt has no unused value left: the run ends.");
  ASSERT_EQ(Unit().CardsTakenOut().size(), 2u);
  EXPECT_EQ(Unit().CardsTakenOut()[0][0x20], 0x0A);
  EXPECT_EQ(Unit().CardsTakenOut()[0][0x21], 0x1B);
  EXPECT_EQ(Unit().CardsTakenOut()[1][0x20], 0x00);
  EXPECT_EQ(Unit().CardsTakenOut()[1][0x21], 0x77);
  const std::vector<LogEntry> entries = ReadLog(Path("runs.csv"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].listLine, 1u);
  EXPECT_EQ(entries[1].listLine, 3u);
  EXPECT_EQ(entries[1].serial, 77u);
  EXPECT_EQ(entries[0].listFile, "batch.txt");
}

// production-job opens a job file (devices, image, settings) and runs it.
TEST_F(ProductionScript, ProductionJobOpensAndRunsTheJob) {
  Unit("chip=PIC16F84,eeprom=24C02,swap=1");
  std::ofstream(Path("line.job")) << "# Veldrix production job\nserial=flash 0x10 2 bin 300 1 le\n"
                                     "devices=2\nlog=job.csv\nlist=\nverify=off\n"
                                     "processor=PIC16F(C)84\neeprom=24C02\nflash=card.bin\n";
  const Lines lines = Run("production-job line.job\n");
  EXPECT_EQ(status_, 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(Only(lines, "produced: "),
            (Lines{"produced: " + CardFields(1, 300, "2C01", "ok", 0x10),
                   "produced: " + CardFields(1, 301, "2D01", "ok", 0x10)}));
  EXPECT_EQ(ReadLog(Path("job.csv")).size(), 2u);
}

}  // namespace

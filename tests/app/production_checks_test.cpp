// Production runs a small manufacturer relies on, on the core against the in-process unit: a log
// replaced during a run, the digests of what was written and read back, PIC serial numbers in
// 14-bit words, lines a run left reserved, the counts shown while it runs and at its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "device_bench.h"
#include "production/production_log.h"
#include "production/sha256.h"

using namespace veldrix;

namespace {

using namespace items;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShaOf(const std::vector<uint8_t>& bytes) {
  return Sha256Hex(std::string(bytes.begin(), bytes.end()));
}

class ProductionChecks : public DeviceFixture {
 protected:
  // Chips: a 24C02 in the socket, the EEPROM image from card.bin.
  AppCore& StartChips(const std::string& setup = "eeprom=24C02") {
    AppCore& core = Start(setup);
    ChooseDevices(kNoProcessor, k24C02);
    std::ofstream(PathOf("card.bin"), std::ios::binary)
        << std::string(loaded_.begin(), loaded_.end());
    core.FlashImage().Assign(loaded_);
    core.FileSources().FlashFile = PathOf("card.bin");
    core.FileSources().FlashLoaded = true;
    return core;
  }
  static ProductionSettings Settings(int count, const std::string& words) {
    ProductionSettings s;
    s.serial = ParseSerialSetting(words);
    s.count = count;
    s.logPath = "runs.csv";
    return s;
  }
  std::vector<uint64_t> LoggedSerials() {
    std::vector<uint64_t> out;
    for (const LogEntry& e : ReadLog(PathOf("runs.csv"))) out.push_back(e.serial);
    return out;
  }
  // The run's error text, or "" when it ended without one.
  std::string RunError(const ProductionSettings& settings) {
    try {
      Core().RunProductionSeries(settings);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  std::vector<uint8_t> loaded_ = Pattern(256, 9);
};

// What an editor or `sed -i` does to the log between two devices.
void ReplaceByRename(const std::string& path) {
  const std::string text = Slurp(path);
  std::ofstream(path + ".tmp", std::ios::binary) << text;
  ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
}

TEST_F(ProductionChecks, LogReplacedBetweenTwoDevicesLosesNoLineAndNoNumberIsUsedTwice) {
  AppCore& core = StartChips();
  int presses = 0;
  core.NextDevicePressed = [&] {
    if (++presses == 3) ReplaceByRename(PathOf("runs.csv"));
    return true;
  };
  const RunSummary first = core.RunProductionSeries(Settings(6, "flash 0x30 2 bin 1 1"));
  EXPECT_EQ(first.devices, 6);
  EXPECT_EQ(LoggedSerials(), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
  // The restart reads the file the path names and goes on after it.
  core.RunProductionSeries(Settings(2, "flash 0x30 2 bin 1 1"));
  EXPECT_EQ(LoggedSerials(), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  for (const LogEntry& e : ReadLog(PathOf("runs.csv"))) EXPECT_EQ(e.result, "ok");
}

// The digests name what went to the device: the image in memory with the number, also when its
// file is rebuilt on disk during the run; the read-back's digest is that of what the unit holds.
TEST_F(ProductionChecks, DigestsAreOfTheImagesAsWrittenAndOfTheReadBack) {
  AppCore& core = StartChips();
  std::vector<std::vector<uint8_t>> held;
  core.NextDevicePressed = [&] {
    held.push_back(Unit().MemoryBytes(1, 0, 256));
    std::ofstream(PathOf("card.bin"), std::ios::binary) << std::string(256, 'x');
    return true;
  };
  core.RunProductionSeries(Settings(3, "flash 0x30 2 bin 7 1"));
  held.push_back(Unit().MemoryBytes(1, 0, 256));
  const std::vector<LogEntry> entries = ReadLog(PathOf("runs.csv"));
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> sent = loaded_;
    sent[0x30] = 0;
    sent[0x31] = static_cast<uint8_t>(7 + i);
    EXPECT_EQ(held[i], sent);
    EXPECT_EQ(entries[i].flashSha, ShaOf(sent));
    EXPECT_EQ(entries[i].readbackSha, ShaOf(held[i]));
    EXPECT_EQ(entries[i].verified, true);
    EXPECT_EQ(entries[i].programSha, "");
    EXPECT_EQ(entries[i].dataSha, "");
  }
  // An EEPROM in the socket is read back by every WRITE DEVICE, "Verify each device" or not.
  ProductionSettings off = Settings(1, "flash 0x30 2 bin 7 1");
  off.verify = false;
  core.RunProductionSeries(off);
  const LogEntry last = ReadLog(PathOf("runs.csv")).back();
  EXPECT_EQ(last.verified, true);
  EXPECT_EQ(last.readbackSha, last.flashSha);
}

// ---- PIC program memory ----------------------------------------------------------------------

class ProductionPic : public ProductionChecks {
 protected:
  AppCore& StartPic() {
    AppCore& core = Start("chip=PIC16F84");
    ChooseDevices(kPic84, kNoFlash);
    core.ProgramImage().Assign(std::vector<uint8_t>(64, 0x00));
    return core;
  }
};

TEST_F(ProductionPic, BytesAPicWordCannotHoldAreRefusedBeforeAnythingIsSent) {
  StartPic();
  EXPECT_EQ(RunError(Settings(1, "program 0x10 4 hex 43981 1 be")),
            "The serial number 43981 does not fit the 14-bit program words of a PIC: its byte "
            "0x42 at 0x11 lands in the high half of a word, which keeps only 6 bits. Write it as "
            "retlw words or into the ID words.");
  EXPECT_TRUE(Unit().Events().empty());
  EXPECT_TRUE(ReadLog(PathOf("runs.csv")).empty());
  // ASCII decimal digits fit (0x30..0x39): written and logged.
  EXPECT_EQ(RunError(Settings(1, "program 0x10 4 dec 1234 1 be")), "");
  EXPECT_EQ(Unit().MemoryBytes(2, 0x10, 4), (std::vector<uint8_t>{'1', '2', '3', '4'}));
  EXPECT_EQ(LoggedSerials(), (std::vector<uint64_t>{1234}));
}

TEST_F(ProductionPic, RetlwWordsAndIdWordsOnTheDevice) {
  StartPic();
  EXPECT_EQ(RunError(Settings(1, "program 0x10 4 hex 43981 1 be retlw")), "");
  EXPECT_EQ(Unit().MemoryBytes(2, 0x10, 8),
            (std::vector<uint8_t>{'A', 0x34, 'B', 0x34, 'C', 0x34, 'D', 0x34}));
  EXPECT_EQ(LoggedSerials(), (std::vector<uint64_t>{43981}));

  // The ID words: the panel's ID field reads 1234 while the device is written.
  std::string idShown;
  View().onStatusChanged = [&](int, const std::string&) {
    if (Core().OperationRunning()) idShown = Core().Panel().idText;
  };
  EXPECT_EQ(RunError(Settings(1, "id 0 2 bin 4660 1")), "");
  View().onStatusChanged = nullptr;
  EXPECT_EQ(idShown, "1234");
  EXPECT_EQ(Unit().MemoryBytes(3, 0, 8),
            (std::vector<uint8_t>{0x84, 0x3F, 0x83, 0x3F, 0x82, 0x3F, 0x81, 0x3F}));
  // The loaded identification words and the panel stay as they were.
  EXPECT_EQ(Core().ConfigImage().Bytes()[0], 0xFF);
  EXPECT_EQ(Core().Panel().idText, "FFFF");
  EXPECT_EQ(RunError(Settings(1, "id 2 1 bin 1 1")), "");
  EXPECT_EQ(RunError(Settings(1, "id 1 1 bin 1 1 le")), "");
  // An AVR has no ID words.
  ChooseDevices(kAt2323, kNoFlash);
  EXPECT_EQ(RunError(Settings(1, "id 0 1 bin 1 1")), "The chosen devices have no ID words.");
}

// ---- lines left reserved ---------------------------------------------------------------------

TEST_F(ProductionChecks, ReservedLineOfARunThatEndedIsShownAndMarkedOnRequest) {
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "marked" : "left");
    AppCore& core = StartChips();
    std::remove(PathOf("runs.csv").c_str());
    {
      ProductionLog crashed(PathOf("runs.csv"));
      SerialSetting s = ParseSerialSetting("flash 0x30 2 bin 1 1");
      crashed.Reserve(LogEntry{}, s, 1, std::nullopt);
    }
    Dialogs().QueueYesNo(mark);
    core.RunProductionSeries(Settings(1, "flash 0x30 2 bin 1 1"));
    const std::vector<LogEntry> entries = ReadLog(PathOf("runs.csv"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].result, mark ? "interrupted" : "reserved");
    EXPECT_EQ(entries[1].serial, 2u);
    bool asked = false;
    for (const std::string& line : Dialogs().Log())
      asked = asked || line.find("holds 1 lines left reserved by a run that ended while writing "
                                 "a device (serial numbers 1)") != std::string::npos;
    EXPECT_TRUE(asked);
  }
}

// ---- what a user sees ------------------------------------------------------------------------

// During the run the core keeps the good and failed counts and the last number for the window;
// at its end a failed device counts once, as failed.
TEST_F(ProductionChecks, CountsDuringTheRunAndAtItsEnd) {
  AppCore& core = StartChips("eeprom=24C02,stuck=0x31:00");
  std::vector<std::string> seen;
  core.NextDevicePressed = [&] {
    const ProductionProgress& p = core.ProductionSoFar();
    seen.push_back(std::to_string(p.good) + "/" + std::to_string(p.failed) + "/" +
                   std::to_string(p.lastSerial));
    return true;
  };
  Dialogs().QueueYesNo(true);   // go on after the failure
  Dialogs().QueueYesNo(false);  // do not write its number again
  core.RunProductionSeries(Settings(3, "flash 0x30 2 bin 0 1"));
  // 0 fits the stuck byte; 1 does not; 2 does not either (its low byte 02 is stuck at 00).
  EXPECT_EQ(seen, (std::vector<std::string>{"1/0/0", "1/1/1"}));
  EXPECT_EQ(core.Status(1), "Production run ended: 1 devices written, 2 failed");
}

TEST_F(ProductionChecks, NothingChosenSaysWhy) {
  AppCore& core = Start("eeprom=24C02");
  EXPECT_EQ(core.ProductionUnavailable(),
            "Production run: choose a processor or an EEPROM first; a run writes the chosen "
            "devices.");
  ChooseDevices(kNoProcessor, k24C02);
  EXPECT_EQ(core.ProductionUnavailable(), "");
}

// ---- saved jobs ------------------------------------------------------------------------------

std::vector<std::string> LinesWithoutTimes(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 20 && line[4] == '-' && line[19] == 'Z') line.replace(0, 20, "TIME");
    out.push_back(line);
  }
  return out;
}

// A job saved and opened again gives the same run: the same devices, images, numbers and log
// lines (but for the times).
TEST_F(ProductionChecks, SavedJobOpenedAgainGivesTheSameRun) {
  AppCore& core = StartChips();
  core.LoadFlashFile(PathOf("card.bin"));
  ProductionSettings settings = Settings(3, "flash 0x30 2 bcd 41 2 le");
  settings.logPath = "job.csv";
  core.SaveProductionJob("line.job", settings);
  core.NextDevicePressed = [] { return true; };
  core.RunProductionSeries(settings);
  ASSERT_EQ(std::rename(PathOf("job.csv").c_str(), PathOf("first.csv").c_str()), 0);

  ChooseDevices(kPic84, kNoFlash);  // everything else chosen and loaded meanwhile
  const ProductionSettings opened = core.OpenProductionJob("line.job");
  EXPECT_EQ(core.EepromItem(), "24C02");
  EXPECT_EQ(core.ProcessorItem(), "NO PROCESSOR");
  EXPECT_EQ(core.FlashImage().Bytes(), loaded_);
  EXPECT_EQ(SerialSettingText(opened.serial), "flash 0x30 2 bcd 41 2 le");
  EXPECT_EQ(opened.count, 3);
  core.RunProductionSeries(opened);
  EXPECT_EQ(LinesWithoutTimes(PathOf("job.csv")), LinesWithoutTimes(PathOf("first.csv")));
  EXPECT_EQ(ReadLog(PathOf("job.csv")).size(), 3u);
}

// An image file rebuilt since it was loaded (or since the job was saved) is named before the
// run writes anything; No, the default, starts nothing.
TEST_F(ProductionChecks, ImageFileChangedSinceItWasLoadedIsNamedAndAsked) {
  AppCore& core = StartChips();
  core.LoadFlashFile(PathOf("card.bin"));
  std::ofstream(PathOf("card.bin"), std::ios::binary) << std::string(256, 'x');
  const RunSummary none = core.RunProductionSeries(Settings(1, "flash 0x30 2 bin 1 1"));
  EXPECT_EQ(none.devices, 0);
  EXPECT_TRUE(ReadLog(PathOf("runs.csv")).empty());
  EXPECT_EQ(Dialogs().Log().back(),
            "question: Production run | The image file " + PathOf("card.bin") +
                " changed on disk since it was loaded; the run writes the image as loaded, not "
                "the file. Go on? -> no");
  Dialogs().QueueYesNo(true);
  EXPECT_EQ(core.RunProductionSeries(Settings(1, "flash 0x30 2 bin 1 1")).devices, 1);
}

TEST_F(ProductionChecks, BadJobFilesAreRefusedWithTheReason) {
  AppCore& core = StartChips();
  const std::pair<const char*, const char*> cases[] = {
      {"serial=flash 0 2 bin 1 1\ncolour=red\n", "line 2: unknown key 'colour'"},
      {"serial=flash 0 2 bin 1 1\nnonsense\n", "line 2: not a key=value line"},
      {"serial=flash 0 9 bin 1 1\n", "the width must be 1 to 8 bytes, not '9'"},
      {"serial=flash 0 2 bin 1 1\ndevices=0\nverify=on\n", "devices must be 1 to 100000"},
      {"serial=flash 0 2 bin 1 1\ndevices=2\nverify=on\nprocessor=PIC99\neeprom=24C02\n",
       "no device 'PIC99' in the lists"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    std::ofstream(PathOf("bad.job")) << text;
    try {
      core.OpenProductionJob("bad.job");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "The job file " + PathOf("bad.job") + " cannot be used: " + reason);
    }
  }
  EXPECT_EQ(core.FlashImage().Bytes(), loaded_);
}

}  // namespace

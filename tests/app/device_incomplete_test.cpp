// A read that fails part-way: the files the images came from are left alone by a quick save, and
// an image holding filler is not written to a device or the buffer without the user's Yes.
#include <functional>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

const char* kReadError = "Read Error. Stop All Operation!";
const char* kNoFileName = "Cannot create file \"\": No such file or directory";

// ---- a failed read and the quick saves -----------------------------------------------------

struct LoadedFile {
  const char* loadItem;  // the "Load Files" item
  const char* name;
  std::string bytes;
  const char* saveItem;  // its quick "Save Files" item
};

struct LoadedFileCase {
  const char* name;
  int proc;
  int flash;
  const char* setup;  // with the fault that stops the read
  Command read;
  std::vector<LoadedFile> files;
};

void PrintTo(const LoadedFileCase& c, std::ostream* os) { *os << c.name; }

class LoadedFileTest : public DeviceFixture,
                       public ::testing::WithParamInterface<LoadedFileCase> {};

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A PIC program file with its identification and configuration words at 0x4000.
const std::string kProgramHex =
    ":100000000028013085008316FF3F08000528000006\r\n"
    ":10400000813F823F833F843FFF3FFF3FFF3FF53FBC\r\n"
    ":00000001FF\r\n";

TEST_P(LoadedFileTest, QuickSaveAfterAFailedReadLeavesTheFile) {
  const LoadedFileCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(c.proc, c.flash);
  // The unit's memories differ from every file, so that any save of what was read would show.
  for (uint8_t type : {1, 2, 4, 17, 18, 20, 22}) Unit().SetMemory(type, Pattern(4096, type));
  Unit().SetMemory(3, ConfigArea({1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF1}));
  for (const LoadedFile& f : c.files) {
    WriteFile(f.name, f.bytes);
    Dialogs().QueueFile(PathOf(f.name));
    ClickItem(f.loadItem);
  }
  ASSERT_TRUE(Dialogs().Errors().empty()) << Dialogs().Errors()[0];
  Reset();

  Click(core, c.read);
  ASSERT_EQ(Dialogs().Messages().size(), 1u);
  ASSERT_EQ(Dialogs().Messages()[0].rfind(kReadError, 0), 0u) << Dialogs().Messages()[0];

  for (const LoadedFile& f : c.files) {
    SCOPED_TRACE(f.saveItem);
    Dialogs().ClearLog();
    ClickItem(f.saveItem);
    EXPECT_EQ(Dialogs().Errors(), std::vector<std::string>{kNoFileName});
    EXPECT_EQ(ReadFile(f.name), f.bytes);
  }
}

std::vector<LoadedFileCase> LoadedFileCases() {
  const std::string eeprom = Text(Pattern(256, 0xA0));
  return {
      {"EepromAlone",
       kNoProcessor,
       k24C02,
       "eeprom=24C02,stop=100@1",
       Command::ReadDevice,
       {{"FLASH3", "precious.bin", eeprom, "FLASH2"}}},
      // The configuration area was read whole before the data stopped: the program file, which
      // carries the configuration words, is no longer the image's either.
      {"ProcessorDataStops",
       kPic84A,
       kNoFlash,
       "chip=PIC16F84A,stop=10@4",
       Command::ReadDevice,
       {{"ProgrammMemory3", "program.hex", kProgramHex, "ProgrammMemory2"},
        {"DataMemory3", "data.bin", Text(Pattern(64, 0x40)), "DataMemory2"}}},
      {"CardEepromStops",
       kPic84,
       k24C02,
       "chip=PIC16F84,eeprom=24C02,card=yes,stop=50@9",
       Command::ReadDevice,
       {{"FLASH3", "card.bin", eeprom, "FLASH2"}}},
      {"BufferEepromStops",
       kNoProcessor,
       k24C16,
       "eeprom=24C16,stop=5@17",
       Command::ReadBuffer,
       {{"FLASH3", "buffer.bin", Text(Pattern(2048, 0x11)), "FLASH2"}}},
  };
}

std::string LoadedFileName(const ::testing::TestParamInfo<LoadedFileCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Reads, LoadedFileTest, ::testing::ValuesIn(LoadedFileCases()),
                         LoadedFileName);

// ---- writing an incomplete image -----------------------------------------------------------

struct IncompleteCase {
  const char* name;
  int proc;
  int flash;
  const char* setup;  // with the fault that stops the read
  Command read;
  Command write;
  std::string question;
  // After Yes: the unit's memory that got the image (type 9 reaches the EEPROM, 1), and the
  // image.
  uint8_t memType;
  std::function<const MemoryImage&(AppCore&)> image;
};

void PrintTo(const IncompleteCase& c, std::ostream* os) { *os << c.name; }

class IncompleteImageTest : public DeviceFixture,
                            public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompleteImageTest, WriteAsksAndNoSendsNothing) {
  const IncompleteCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(c.proc, c.flash);
  for (uint8_t type : {1, 2, 4, 17, 18, 20, 22}) Unit().SetMemory(type, Pattern(4096, type));
  Click(core, c.read);
  ASSERT_EQ(Dialogs().Messages().size(), 1u);
  ASSERT_EQ(Dialogs().Messages()[0].rfind(kReadError, 0), 0u) << Dialogs().Messages()[0];
  const std::vector<uint8_t> before = Unit().Memory(c.memType);
  Reset();
  const int64_t received = Unit().ReceivedCount();

  Dialogs().QueueYesNo(false);
  Click(core, c.write);

  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"question: Incomplete image | " + c.question + " -> no"});
  EXPECT_TRUE(Events().empty()) << Events()[0];
  EXPECT_EQ(Unit().ReceivedCount(), received);
  EXPECT_EQ(Unit().Memory(c.memType), before);
  EXPECT_EQ(Status(), kStatusBefore);

  // Yes writes the image as it is, filler and all (on a unit without the fault, whose read-back
  // would stop as the read did).
  ProgrammerUnit& healthy = RestartUnit("universal");
  Dialogs().ClearLog();
  Dialogs().QueueYesNo(true);
  Click(core, c.write);

  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"question: Incomplete image | " + c.question + " -> yes"});
  const std::vector<uint8_t>& image = c.image(core).Bytes();
  EXPECT_EQ(healthy.MemoryBytes(c.memType, 0, image.size()), image);
}

const MemoryImage& FlashOf(AppCore& core) { return core.FlashImage(); }
const MemoryImage& DataOf(AppCore& core) { return core.DataImage(); }
const MemoryImage& ProgramOf(AppCore& core) { return core.ProgramImage(); }

std::vector<IncompleteCase> IncompleteCases() {
  auto question = [](const std::string& page, int n, int m) {
    return "The " + page + " image was not read completely (" + std::to_string(n) + " of " +
           std::to_string(m) + " bytes). Write it anyway?";
  };
  return {
      {"EepromAloneWriteDevice", kNoProcessor, k24C02, "eeprom=24C02,stop=100@1",
       Command::ReadDevice, Command::WriteDevice, question("Ext.FLASH", 100, 256), 1, FlashOf},
      {"ProcessorProgramWriteDevice", kPic84A, kNoFlash, "chip=PIC16F84A,stop=1000@2",
       Command::ReadDevice, Command::WriteDevice, question("Programm Memory", 1000, 2048), 2,
       ProgramOf},
      {"ProcessorDataWriteBuffer", kPic84A, kNoFlash, "chip=PIC16F84A,stop=10@4",
       Command::ReadDevice, Command::WriteBuffer, question("Data Memory", 10, 64), 20, DataOf},
      // A card EEPROM that READ DEVICE left short leaves the card's processor erased: WRITE DEVICE
      // asks first whether to restore the processor alone (device_card_test.cpp, CardRestoreTest).
      {"BufferEepromWriteBuffer", kNoProcessor, k24C16, "eeprom=24C16,stop=5@17",
       Command::ReadBuffer, Command::WriteBuffer, question("Ext.FLASH", 5, 2048), 17, FlashOf},
      {"BufferCardEepromWriteBuffer", kPic84, k24C02, "universal,stop=7@22", Command::ReadBuffer,
       Command::WriteBuffer, question("Ext.FLASH", 7, 256), 22, FlashOf},
  };
}

std::string IncompleteName(const ::testing::TestParamInfo<IncompleteCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Writes, IncompleteImageTest, ::testing::ValuesIn(IncompleteCases()),
                         IncompleteName);

// The mark lasts until the image is replaced: by a file load, or by a read that completes.
TEST_F(IncompleteImageTest, FileLoadOrCompleteReadEndsTheQuestion) {
  AppCore& core = Start("eeprom=24C02,stop=100@1");
  ChooseDevices(kNoProcessor, k24C02);
  const std::string bytes = Text(Pattern(256, 0x33));
  WriteFile("image.bin", bytes);

  Click(core, Command::ReadDevice);
  ASSERT_TRUE(core.FileSources().FlashRead.Incomplete());
  Dialogs().QueueFile(PathOf("image.bin"));
  ClickItem("FLASH3");
  EXPECT_FALSE(core.FileSources().FlashRead.Incomplete());

  Click(core, Command::ReadDevice);
  ASSERT_TRUE(core.FileSources().FlashRead.Incomplete());
  RestartUnit("eeprom=24C02");
  Click(core, Command::ReadDevice);
  EXPECT_EQ(Status(), "Loading EEPROM: OK");
  EXPECT_FALSE(core.FileSources().FlashRead.Incomplete());
  // A complete read leaves no file name either: the image is the device's now.
  EXPECT_EQ(core.FileSources().FlashFile, "");

  Dialogs().ClearLog();
  Click(core, Command::WriteDevice);
  EXPECT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
  EXPECT_EQ(Status(), "Writing EXP FLASH: OK");
}

}  // namespace

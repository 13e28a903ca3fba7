/*
 * Checks how COM names become device paths, mostly against a fake system tree in a temporary
 * folder. MakeTree fills the folder, ComNameMap takes it as its root, and the order of ScanDevices
 * decides which device is COM1, COM2 and so on. Overrides and COMn=DEVICE options then set single
 * names on top of the scan. For a COM name with no device, DevicePath gives an empty string where
 * Resolve throws SerialError; Resolve hands names of another form back unchanged.
 */
#include "platform/com_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/serial_port.h"
#include "support/temp_dir.h"

using namespace veldrix;

using ::testing::HasSubstr;

namespace {

// A fake system tree: "dev/NAME" files and "sys/class/tty/NAME/{device,type}".
struct OnBoard {
  const char* name;
  bool hasDevice;    // sys/class/tty/NAME/device exists
  const char* type;  // contents of sys/class/tty/NAME/type; nullptr: no such file
};

// The parent folders are made first because an ofstream does not create them; without text the
// file is left empty.
void Touch(const std::string& path, const std::string& text = "") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

void MakeTree(const TempDir& root, const std::vector<std::string>& dev,
              const std::vector<OnBoard>& onBoard) {
  // Made even when no device is listed, so that the NoDevices case scans an empty folder and not a
  // missing one.
  std::filesystem::create_directories(root.File("dev"));
  for (const auto& name : dev) Touch(root.File("dev/" + name));
  for (const auto& port : onBoard) {
    Touch(root.File(std::string("dev/") + port.name));
    std::string sys = root.File(std::string("sys/class/tty/") + port.name);
    std::filesystem::create_directories(sys);
    if (port.hasDevice) std::filesystem::create_directories(sys + "/device");
    if (port.type) Touch(sys + "/type", port.type);
  }
}

struct ScanCase {
  const char* name;
  std::vector<std::string> dev;
  std::vector<OnBoard> onBoard;
  std::vector<std::string> expected;  // COM1, COM2, ... as paths below the root ("" = none)
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ComNameScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ComNameScan, MapsTheFirstFourDevices) {
  const ScanCase& c = GetParam();
  TempDir root;
  MakeTree(root, c.dev, c.onBoard);
  ComNameMap map(root.Path());
  std::vector<std::string> expected;
  for (const auto& e : c.expected) expected.push_back(root.File("dev/" + e));
  // The scan itself does not stop at four: UsbNaturalOrderThenAcm expects five paths here, of
  // which the loop below asks for COM1 to COM4.
  EXPECT_EQ(map.ScanDevices(), expected);
  for (int n = 1; n <= 4; ++n) {
    std::string com = "COM" + std::to_string(n);
    // A number past the end of the list must give an empty path, so one device leaves COM2 to COM4
    // empty.
    std::string want = static_cast<size_t>(n) <= expected.size() ? expected[n - 1] : "";
    EXPECT_EQ(map.DevicePath(com), want) << com;
  }
}

// Numbers are compared as numbers, so ttyUSB2 comes before ttyUSB10, which a plain string sort
// would reverse. The order is ttyUSB, ttyACM, then ttyS. A ttyS port counts only with a device
// entry and a type other than 0: ttyS1 has type 0, ttyS2 no device and ttyS3 no type file, so
// ttyS10 becomes COM2.
const ScanCase kScans[] = {
    {"NoDevices", {}, {}, {}},
    {"UsbNaturalOrderThenAcm",
     {"ttyUSB10", "ttyACM1", "ttyUSB2", "ttyACM0", "ttyUSB0"},
     {},
     {"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyACM1"}},
    {"OnBoardOnlyWithAUart",
     {},
     {{"ttyS0", true, "4"},
      {"ttyS1", true, "0"},
      {"ttyS2", false, "4"},
      {"ttyS10", true, "4"},
      {"ttyS3", true, nullptr}},
     {"ttyS0", "ttyS10"}},
    {"UsbBeforeOnBoard",
     {"ttyACM0"},
     {{"ttyS0", true, "4"}, {"ttyS1", true, "4"}, {"ttyS2", true, "4"}},
     {"ttyACM0", "ttyS0", "ttyS1", "ttyS2"}},
    {"OtherNamesIgnored",
     {"ttyUSB", "ttyUSBx", "ttyUSB1a", "console", "tty0", "ttyAMA0", "ttyS", "ttyUSB3"},
     {},
     {"ttyUSB3"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ComNameScan, ::testing::ValuesIn(kScans),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ComNameMap, OverridesReplaceOneNameOnly) {
  TempDir root;
  MakeTree(root, {"ttyUSB0", "ttyUSB1"}, {});
  ComNameMap map(root.Path());
  // COM2 would be ttyUSB1 from the scan. The override hides that device; it does not move on to
  // COM3, which stays empty.
  map.SetOverride("COM2", "/dev/pts/7");
  map.AddPortOption("com5=/tmp/line");
  EXPECT_EQ(map.DevicePath("COM1"), root.File("dev/ttyUSB0"));
  EXPECT_EQ(map.DevicePath("COM2"), "/dev/pts/7");
  EXPECT_EQ(map.DevicePath("Com2"), "/dev/pts/7");
  EXPECT_EQ(map.DevicePath("COM3"), "");
  EXPECT_EQ(map.Resolve("COM5"), "/tmp/line");
}

TEST(ComNameMap, OtherNamesAreDevicePaths) {
  ComNameMap map("/nonexistent-root");
  // A COM name needs a number from 1 up, with no leading zero and nothing after it. COM0, COM01
  // and COM1x therefore count as paths, whereas com1 in small letters is a COM name.
  for (const char* name : {"/dev/pts/3", "ttyUSB0", "COM", "COM0", "COM01", "COM1x", "LPT1"})
    EXPECT_EQ(map.Resolve(name), name) << name;
  EXPECT_THROW(map.Resolve(""), SerialError);
  EXPECT_EQ(map.DevicePath("com1"), "");
}

TEST(ComNameMap, UnmappedComNameIsAClearError) {
  ComNameMap map("/nonexistent-root");
  try {
    map.Resolve("COM3");
    ADD_FAILURE() << "no error";
  } catch (const SerialError& e) {
    EXPECT_THAT(e.what(), HasSubstr("COM3 (none): no serial device is mapped to this name"));
    EXPECT_THAT(e.what(), HasSubstr("--port COM3="));
  }
  // COM9 lies outside the four scanned names, yet it is still a COM name and must not be taken for
  // a path.
  EXPECT_THROW(map.Resolve("COM9"), SerialError);
}

struct OptionCase {
  const char* option;
  const char* name;  // nullptr: rejected
  const char* device;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << '"' << c.option << '"'; }

class PortOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(PortOption, ParsesOrRejects) {
  const OptionCase& c = GetParam();
  if (c.name) {
    auto [name, device] = ComNameMap::ParsePortOption(c.option);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(device, c.device);
  } else {
    try {
      ComNameMap::ParsePortOption(c.option);
      ADD_FAILURE() << "accepted " << c.option;
    } catch (const std::invalid_argument& e) {
      // The message must quote the rejected text in full and show the expected form.
      EXPECT_THAT(e.what(), HasSubstr(std::string("\"") + c.option + "\""));
      EXPECT_THAT(e.what(), HasSubstr("COMn=DEVICE"));
    }
  }
}

// The first equals sign splits the option, so COM2=odd=name leaves odd=name as the device. The
// name comes back in capitals; a number of 0 or 256, an empty device and a leading space are all
// rejected.
INSTANTIATE_TEST_SUITE_P(Table, PortOption,
                         ::testing::Values(OptionCase{"COM1=/dev/ttyUSB0", "COM1", "/dev/ttyUSB0"},
                                           OptionCase{"com4=/dev/pts/2", "COM4", "/dev/pts/2"},
                                           OptionCase{"COM12=/dev/ttyS1", "COM12", "/dev/ttyS1"},
                                           OptionCase{"COM2=odd=name", "COM2", "odd=name"},
                                           OptionCase{"COM1", nullptr, nullptr},
                                           OptionCase{"=/dev/x", nullptr, nullptr},
                                           OptionCase{"COM1=", nullptr, nullptr},
                                           OptionCase{"PORT1=/dev/x", nullptr, nullptr},
                                           OptionCase{"COM0=/dev/x", nullptr, nullptr},
                                           OptionCase{"COM256=/dev/x", nullptr, nullptr},
                                           OptionCase{" COM1=/dev/x", nullptr, nullptr}));

}  // namespace

// What follows the language besides the captions, in the core: the verify report's lines, the
// grids' texts and the code page of their character column, and the marks a failed verify
// leaves on the EEPROM grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

constexpr int k24C02 = 3;

class CoreLanguageGrid : public CoreFixture {
 protected:
  AppCore& Open(const std::string& setup = "universal") {
    CoreOptions o;
    o.setup = ParseSetup(setup);
    o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
    return CreateCore(o);
  }
};

TEST_F(CoreLanguageGrid, CodePageAndGridTextsFollowTheLanguage) {
  AppCore& core = Open();
  struct Case {
    const char* item;
    bool cyrillic;
    const char* goTo;
    const char* markImage;
    const char* compare;
  };
  for (const Case& c : {Case{"L1", true, "Перейти к адресу (hex):", "Образ: %1", "Сравнить..."},
                        Case{"L2", false, "Gehe zu Adresse (hex):", "Abbild: %1", "Vergleichen..."},
                        Case{"L0", false, "Go to address (hex):", "Image: %1", "Compare..."}}) {
    ClickItem(c.item);
    EXPECT_EQ(core.Cyrillic(), c.cyrillic) << c.item;
    EXPECT_EQ(core.GridTexts().goToPrompt, c.goTo) << c.item;
    EXPECT_EQ(core.GridTexts().markImageTip, c.markImage) << c.item;
    EXPECT_EQ(core.Caption("Compare1"), c.compare) << c.item;
  }
}

TEST_F(CoreLanguageGrid, VerifyReportInRussian) {
  AppCore& core = Open("eeprom=24C02,stuck=0005:A5");
  ClickItem("L1");
  SelectFlash(k24C02);
  std::vector<uint8_t> image(16);
  for (size_t i = 0; i < 16; ++i) image[i] = static_cast<uint8_t>(i);
  core.FlashImage().Assign(image);
  Dialogs().ClearLog();
  Click([&] { core.WriteDeviceCommand(); });
  EXPECT_EQ(Dialogs().Messages(),
            std::vector<std::string>{
                "Verify Error. Stop All Operation!\n"
                "Различается 1 байт, по адресу 0x0005\n"
                "Там в устройстве A5, в образе 05\n"
                "Битов установлено 2, сброшено 0\n"
                "Подсказка: несколько отдельных байтов: плохой контакт или изношенная ячейка"});
  // The EEPROM grid shows the device's bytes, the differing cell marked with the image's byte
  // under the Russian tip.
  const GridState& grid = core.Grid(kFlashPage);
  EXPECT_TRUE(grid.readBack);
  EXPECT_EQ(grid.markOffsets, std::vector<size_t>{5});
  EXPECT_EQ(grid.markBytes, std::vector<uint8_t>{0x05});
  EXPECT_FALSE(grid.markFromFile);
  ASSERT_GT(core.GridImage(kFlashPage).Size(), 5u);
  EXPECT_EQ(core.GridImage(kFlashPage).Bytes()[5], 0xA5);
  EXPECT_EQ(core.FlashImage().Bytes(), image);
  EXPECT_EQ(core.GridTexts().markImageTip, "Образ: %1");
}

}  // namespace

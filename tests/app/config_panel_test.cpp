// The configuration panel in the core: a word shown in the terms of the family's table, the
// user's changes turned back into ConfigWord and word 7 of ConfigImage, the ID digits and the
// checksum.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

using Items = std::vector<std::pair<std::string, bool>>;
using Options = std::vector<std::string>;

class CorePanelTest : public DeviceFixture {
 protected:
  Items CheckItems() {
    Items out;
    for (const ConfigPanelState::Check& check : Core().Panel().checks) {
      out.emplace_back(check.text, check.checked);
    }
    return out;
  }
  // The option an option list shows ("" for none).
  static std::string Shown(const std::vector<std::string>& options, int index) {
    return index >= 0 && static_cast<size_t>(index) < options.size() ? options[index] : "";
  }
  std::string ProtectShown() {
    return Shown(Core().Panel().protectOptions, Core().Panel().protect);
  }
  std::string OscShown() { return Shown(Core().Panel().oscOptions, Core().Panel().osc); }
};

TEST_F(CorePanelTest, Pic84AShowsTheBlankWordAndFollowsTheUsersChanges) {
  AppCore& core = Start();
  ChooseProcessor(kPic84A);
  const ConfigPanelState& panel = core.Panel();

  EXPECT_EQ(CheckItems(), (Items{{"WDT enabled", true}, {"PWR disabled", true}}));
  EXPECT_EQ(panel.protectOptions, (Options{"CP off", "CP on"}));
  EXPECT_EQ(ProtectShown(), "CP off");
  EXPECT_EQ(panel.oscOptions, (Options{"RC", "HC", "XT", "LP"}));
  EXPECT_EQ(OscShown(), "RC");
  EXPECT_EQ(panel.wordLabel, "Config word:3FFF");
  EXPECT_TRUE(panel.pic);
  EXPECT_EQ(panel.idText, "FFFF");
  EXPECT_TRUE(panel.idShown);
  EXPECT_EQ(panel.checksum, "3BFF");
  EXPECT_EQ(core.ConfigWord(), 0x3FFF);

  // The user unchecks the first item.
  Click([&] { core.SetCheck(0, false); });
  EXPECT_EQ(CheckItems(), (Items{{"WDT disabled", false}, {"PWR disabled", true}}));
  EXPECT_EQ(core.ConfigWord(), 0x3FFB);
  EXPECT_EQ(core.ConfigImage().WordAt(14, 0), 0x3FFB);
  EXPECT_EQ(panel.wordLabel, "Config word:3FFB");
  EXPECT_EQ(panel.checksum, "3BFB");

  // Then chooses "CP on": protection adds the ID value 0xFFFF, in 16 bits.
  Click([&] { core.ChooseProtection(1); });
  EXPECT_EQ(core.ConfigWord(), 0x000B);
  EXPECT_EQ(core.ConfigImage().WordAt(14, 0), 0x000B);
  EXPECT_EQ(ProtectShown(), "CP on");
  EXPECT_EQ(panel.checksum, "000A");

  // And an oscillator.
  Click([&] { core.ChooseOscillator(2); });
  EXPECT_EQ(core.ConfigWord(), 0x0009);
  EXPECT_EQ(OscShown(), "XT");
}

TEST_F(CorePanelTest, At8515OffersOnlyTheLockOptions) {
  AppCore& core = Start();
  ChooseProcessor(kAt8515);
  const ConfigPanelState& panel = core.Panel();

  EXPECT_TRUE(panel.checks.empty());
  EXPECT_TRUE(panel.oscOptions.empty());
  EXPECT_EQ(panel.protectOptions, (Options{"Unlock", "Losk WR", "Lock WR and Ver "}));
  EXPECT_EQ(ProtectShown(), "Unlock");
  EXPECT_EQ(panel.wordLabel, "Config word:");
  EXPECT_FALSE(panel.pic);
  EXPECT_FALSE(panel.idShown);

  Click([&] { core.ChooseProtection(1); });
  EXPECT_EQ(core.ConfigWord(), 0x0002);
  EXPECT_EQ(ProtectShown(), "Losk WR");
  EXPECT_EQ(panel.wordLabel, "Config word:");
}

TEST_F(CorePanelTest, RefillingThePanelLeavesTheWordAlone) {
  AppCore& core = Start();
  ChooseProcessor(kPic876);
  const std::vector<uint8_t> config = core.ConfigImage().Bytes();

  core.ShowConfigWord(0x2765);

  EXPECT_EQ(core.ConfigWord(), 0x3FFF);
  EXPECT_EQ(core.ConfigImage().Bytes(), config);
  // The panel shows the argument; the label shows the shared word.
  EXPECT_EQ(ProtectShown(), "1F00h to 1FFFh");
  EXPECT_EQ(OscShown(), "XT");
  const Items checks = CheckItems();
  ASSERT_GE(checks.size(), 7u);
  EXPECT_EQ(checks[5], (std::pair<std::string, bool>{"WRT enabled", true}));
  EXPECT_EQ(checks[6], (std::pair<std::string, bool>{"BKBUG enabled", false}));
  EXPECT_EQ(core.Panel().wordLabel, "Config word:3FFF");
}

TEST_F(CorePanelTest, ProtectionBitsMatchingNoOptionShowOptionOneAndSumEveryWord) {
  AppCore& core = Start();
  ChooseProcessor(kPic84A);
  core.SetConfigWord(0x3AB5);  // protection bits 0x3AB0: neither "CP off" nor "CP on"

  core.ShowConfigWord(0x3AB5);

  EXPECT_EQ(core.Panel().protect, 0);
  EXPECT_EQ(ProtectShown(), "CP off");
  // 1024 erased words (0xFC00 in 16 bits), the ID value 0xFFFF since some protection is on,
  // and word 7 (0x3FFF): 0x3BFE.
  EXPECT_EQ(core.Panel().checksum, "3BFE");
  // A user change then composes the word from option 1.
  Click([&] { core.ChooseOscillator(0); });
  EXPECT_EQ(core.ConfigWord(), 0x3FF7);
}

TEST_F(CorePanelTest, IdWordsReadFromTheDeviceAreShownAndWrittenBack) {
  AppCore& core = Start();
  ChooseProcessor(kPic84A);
  Unit().SetMemory(3, ConfigArea({1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));

  ::Click(core, Command::ReadDevice);

  EXPECT_EQ(core.Panel().idText, "4321");
  EXPECT_EQ(core.ConfigImage().Bytes(),
            ConfigArea({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
}

}  // namespace

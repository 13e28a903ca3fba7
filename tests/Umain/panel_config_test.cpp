// The configuration panel: a word shown in the terms of the family's table, the user's changes
// turned back into ConfigWord and word 7 of ConfigImage, the ID digits and the checksum.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

class PanelTest : public DeviceFixture {
 protected:
  std::vector<std::pair<std::string, bool>> CheckItems() {
    std::vector<std::pair<std::string, bool>> out;
    for (int i = 0; i < Window().ConfBox->count(); ++i) {
      QListWidgetItem* item = Window().ConfBox->item(i);
      out.emplace_back(item->text().toStdString(), item->checkState() == Qt::Checked);
    }
    return out;
  }
  std::vector<std::string> Options(QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
  }
  static std::string Text(const QLabel* l) { return l->text().toStdString(); }
  static std::string Text(const QLineEdit* e) { return e->text().toStdString(); }
};

TEST_F(PanelTest, Pic84AShowsTheBlankWordAndFollowsTheUsersChanges) {
  TForm1& w = Start();
  ChooseProcessor(kPic84A);

  using Items = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(CheckItems(), (Items{{"WDT enabled", true}, {"PWR disabled", true}}));
  EXPECT_TRUE(w.ConfBox->isEnabled());
  EXPECT_EQ(Options(w.CPbox), (std::vector<std::string>{"CP off", "CP on"}));
  EXPECT_EQ(w.CPbox->currentText().toStdString(), "CP off");
  EXPECT_EQ(Options(w.OSCbox), (std::vector<std::string>{"RC", "HC", "XT", "LP"}));
  EXPECT_EQ(w.OSCbox->currentText().toStdString(), "RC");
  EXPECT_EQ(Text(w.Labconf), "Config word:3FFF");
  EXPECT_TRUE(w.Labconf->isEnabled());
  EXPECT_EQ(Text(w.MaskEdit1), "FFFF");
  EXPECT_FALSE(w.MaskEdit1->isHidden());
  EXPECT_TRUE(w.IDlb->isEnabled());
  EXPECT_EQ(Text(w.Edit2), "3BFF");
  EXPECT_FALSE(w.Edit2->isHidden());
  EXPECT_EQ(w.Core().ConfigWord(), 0x3FFF);

  // The user unchecks the first item.
  w.ConfBox->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(CheckItems(), (Items{{"WDT disabled", false}, {"PWR disabled", true}}));
  EXPECT_EQ(w.Core().ConfigWord(), 0x3FFB);
  EXPECT_EQ(w.Core().ConfigImage().WordAt(14, 0), 0x3FFB);
  EXPECT_EQ(Text(w.Labconf), "Config word:3FFB");
  EXPECT_EQ(Text(w.Edit2), "3BFB");
  EXPECT_EQ(w.ConfBox->currentRow(), 0);

  // Then chooses "CP on": protection adds the ID value 0xFFFF, in 16 bits.
  Choose(w.CPbox, 1);
  EXPECT_EQ(w.Core().ConfigWord(), 0x000B);
  EXPECT_EQ(w.Core().ConfigImage().WordAt(14, 0), 0x000B);
  EXPECT_EQ(w.CPbox->currentText().toStdString(), "CP on");
  EXPECT_EQ(Text(w.Edit2), "000A");

  // And an oscillator.
  Choose(w.OSCbox, 2);
  EXPECT_EQ(w.Core().ConfigWord(), 0x0009);
  EXPECT_EQ(w.OSCbox->currentText().toStdString(), "XT");
}

TEST_F(PanelTest, At8515OffersOnlyTheLockOptions) {
  TForm1& w = Start();
  ChooseProcessor(kAt8515);

  EXPECT_EQ(w.ConfBox->count(), 0);
  EXPECT_FALSE(w.ConfBox->isEnabled());
  EXPECT_EQ(w.OSCbox->count(), 0);
  EXPECT_FALSE(w.OSCbox->isEnabled());
  EXPECT_TRUE(w.CPbox->isEnabled());
  EXPECT_EQ(Options(w.CPbox), (std::vector<std::string>{"Unlock", "Losk WR", "Lock WR and Ver "}));
  EXPECT_EQ(w.CPbox->currentText().toStdString(), "Unlock");
  EXPECT_EQ(Text(w.Labconf), "Config word:");
  EXPECT_FALSE(w.Labconf->isEnabled());
  EXPECT_TRUE(w.Edit2->isHidden());
  EXPECT_TRUE(w.MaskEdit1->isHidden());
  EXPECT_FALSE(w.IDlb->isEnabled());

  Choose(w.CPbox, 1);
  EXPECT_EQ(w.Core().ConfigWord(), 0x0002);
  EXPECT_EQ(w.CPbox->currentText().toStdString(), "Losk WR");
  EXPECT_EQ(Text(w.Labconf), "Config word:");
}

TEST_F(PanelTest, RefillingThePanelLeavesTheWordAlone) {
  TForm1& w = Start();
  ChooseProcessor(kPic876);
  const std::vector<uint8_t> config = w.Core().ConfigImage().Bytes();

  w.Core().ShowConfigWord(0x2765);

  EXPECT_EQ(w.Core().ConfigWord(), 0x3FFF);
  EXPECT_EQ(w.Core().ConfigImage().Bytes(), config);
  // The panel shows the argument; the label shows the shared word.
  EXPECT_EQ(w.CPbox->currentText().toStdString(), "1F00h to 1FFFh");
  EXPECT_EQ(w.OSCbox->currentText().toStdString(), "XT");
  EXPECT_EQ(w.ConfBox->item(5)->text().toStdString(), "WRT enabled");
  EXPECT_EQ(w.ConfBox->item(5)->checkState(), Qt::Checked);
  EXPECT_EQ(w.ConfBox->item(6)->text().toStdString(), "BKBUG enabled");
  EXPECT_EQ(w.ConfBox->item(6)->checkState(), Qt::Unchecked);
  EXPECT_EQ(Text(w.Labconf), "Config word:3FFF");
}

TEST_F(PanelTest, ProtectionBitsMatchingNoOptionShowOptionOneAndSumEveryWord) {
  TForm1& w = Start();
  ChooseProcessor(kPic84A);
  w.Core().SetConfigWord(0x3AB5);  // protection bits 0x3AB0: neither "CP off" nor "CP on"

  w.Core().ShowConfigWord(0x3AB5);

  EXPECT_EQ(w.CPbox->currentIndex(), 0);
  EXPECT_EQ(w.CPbox->currentText().toStdString(), "CP off");
  // 1024 erased words (0xFC00 in 16 bits), the ID value 0xFFFF since some protection is on,
  // and word 7 (0x3FFF): 0x3BFE.
  EXPECT_EQ(Text(w.Edit2), "3BFE");
  // A user change then composes the word from option 1.
  Choose(w.OSCbox, 0);
  EXPECT_EQ(w.Core().ConfigWord(), 0x3FF7);
}

TEST_F(PanelTest, IdWordsReadFromTheDeviceAreShownAndWrittenBack) {
  TForm1& w = Start();
  ChooseProcessor(kPic84A);
  Unit().SetMemory(3, ConfigArea({1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));

  w.TloadClick();

  EXPECT_EQ(Text(w.MaskEdit1), "4321");
  EXPECT_EQ(w.Core().ConfigImage().Bytes(),
            ConfigArea({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
}

}  // namespace

// The configuration panel's widgets as the core's view: the check list, the two option lists,
// the word's label, the checksum and the ID field show the core's panel, with their enabled and
// visible states; the user's clicks in them reach the core.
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
  static std::vector<std::string> Options(QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
  }

  // Every widget of the panel against the core's panel.
  void ExpectPanelShown() {
    TForm1& w = Window();
    const ConfigPanelState& panel = w.Core().Panel();
    ASSERT_EQ(w.ConfBox->count(), static_cast<int>(panel.checks.size()));
    for (int i = 0; i < w.ConfBox->count(); ++i) {
      const QListWidgetItem* item = w.ConfBox->item(i);
      EXPECT_EQ(item->text().toStdString(), panel.checks[static_cast<size_t>(i)].text) << i;
      EXPECT_EQ(item->checkState() == Qt::Checked, panel.checks[static_cast<size_t>(i)].checked)
          << i;
    }
    EXPECT_EQ(w.ConfBox->isEnabled(), !panel.checks.empty());
    EXPECT_EQ(Options(w.CPbox), panel.protectOptions);
    EXPECT_EQ(w.CPbox->currentIndex(), panel.protect);
    EXPECT_EQ(w.CPbox->isEnabled(), !panel.protectOptions.empty());
    EXPECT_EQ(w.CPlb->isEnabled(), !panel.protectOptions.empty());
    EXPECT_EQ(Options(w.OSCbox), panel.oscOptions);
    EXPECT_EQ(w.OSCbox->currentIndex(), panel.osc);
    EXPECT_EQ(w.OSCbox->isEnabled(), !panel.oscOptions.empty());
    EXPECT_EQ(w.OSClb->isEnabled(), !panel.oscOptions.empty());
    EXPECT_EQ(w.Labconf->text().toStdString(), panel.wordLabel);
    EXPECT_EQ(w.Labconf->isEnabled(), panel.pic);
    EXPECT_EQ(!w.Edit2->isHidden(), panel.pic);
    if (panel.pic) {
      EXPECT_EQ(w.Edit2->text().toStdString(), panel.checksum);
    }
    EXPECT_EQ(w.MaskEdit1->text().toStdString(), panel.idText);
    EXPECT_EQ(!w.MaskEdit1->isHidden(), panel.idShown);
    EXPECT_EQ(w.IDlb->isEnabled(), panel.idShown);
  }
};

TEST_F(PanelTest, TheWidgetsRenderTheCoresPanelAndPassTheUsersChangesOn) {
  TForm1& w = Start();
  ChooseProcessor(kPic84A);
  {
    SCOPED_TRACE("PIC16F84A");
    ExpectPanelShown();
    EXPECT_EQ(w.Labconf->text().toStdString(), "Config word:3FFF");
  }

  // The user unchecks the first item: the core composes the word, the list shows it anew with
  // the first row current.
  w.ConfBox->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(w.Core().ConfigWord(), 0x3FFB);
  EXPECT_EQ(w.ConfBox->currentRow(), 0);
  {
    SCOPED_TRACE("unchecked");
    ExpectPanelShown();
    EXPECT_EQ(w.ConfBox->item(0)->text().toStdString(), "WDT disabled");
  }

  // Then picks "CP on" and an oscillator in the lists.
  Choose(w.CPbox, 1);
  EXPECT_EQ(w.Core().ConfigWord(), 0x000B);
  Choose(w.OSCbox, 2);
  EXPECT_EQ(w.Core().ConfigWord(), 0x0009);
  {
    SCOPED_TRACE("CP on, XT");
    ExpectPanelShown();
    EXPECT_EQ(w.OSCbox->currentText().toStdString(), "XT");
  }

  // The ID digits read from the device reach the field.
  Unit().SetMemory(3, ConfigArea({1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  w.TloadClick();
  {
    SCOPED_TRACE("read");
    ExpectPanelShown();
    EXPECT_EQ(w.MaskEdit1->text().toStdString(), "4321");
  }

  // A processor without check items or an oscillator, then none at all.
  ChooseProcessor(kAt8515);
  {
    SCOPED_TRACE("AT90S8515");
    ExpectPanelShown();
    EXPECT_FALSE(w.ConfBox->isEnabled());
    EXPECT_TRUE(w.Edit2->isHidden());
    EXPECT_TRUE(w.MaskEdit1->isHidden());
  }
  Choose(w.CPbox, 1);
  EXPECT_EQ(w.Core().ConfigWord(), 0x0002);
  ChooseProcessor(kNoProcessor);
  {
    SCOPED_TRACE("no processor");
    ExpectPanelShown();
    EXPECT_FALSE(w.CPbox->isEnabled());
    EXPECT_EQ(w.CPbox->count(), 0);
  }
}

}  // namespace

// The window's side of "Verify after write": the File menu's check item shows the core's state
// and a click turns it over, and the production dialog's "Verify each device" (on unless the last
// run turned it off) goes into the run's settings.
#include <QAction>
#include <QCheckBox>

#include "Umain/production_dialog.h"
#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

class VerifyWindow : public DeviceFixture {};

TEST_F(VerifyWindow, CheckItemShowsAndTurnsTheCoresState) {
  TForm1& w = Start("chip=PIC16F84");
  QAction* item = w.Item("VerifyAfterWrite1");
  EXPECT_TRUE(item->isCheckable());
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(item->text().toStdString(), "Verify after write");
  item->trigger();
  EXPECT_TRUE(w.Core().VerifyAfterWrite());
  EXPECT_TRUE(item->isChecked());
  // The core changed by another way (a script line, a production run's end): the item follows.
  w.Core().SetVerifyAfterWrite(false);
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  item->trigger();
  EXPECT_FALSE(w.Core().VerifyAfterWrite());
  EXPECT_FALSE(item->isChecked());
}

TEST_F(VerifyWindow, ProductionDialogVerifiesEachDeviceUnlessTurnedOff) {
  TForm1& w = Start("chip=PIC16F84,eeprom=24C02");
  ChooseDevices(kPic84, k24C02);
  veldrix::ProductionDialog dialog(w);
  EXPECT_EQ(dialog.Verify->text().toStdString(), "Verify each device");
  EXPECT_TRUE(dialog.Verify->isChecked());
  ASSERT_TRUE(dialog.Accept());
  EXPECT_TRUE(dialog.Settings().verify);

  w.Core().LastProduction.verify = false;
  veldrix::ProductionDialog again(w);
  EXPECT_FALSE(again.Verify->isChecked());
  again.Verify->setChecked(true);
  ASSERT_TRUE(again.Accept());
  EXPECT_TRUE(again.Settings().verify);
}

}  // namespace

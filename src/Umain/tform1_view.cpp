// The main window as the core's view: status panels, progress, the three grids, the lists and
// the configuration panel, the menus' items and captions, the title, and the timed pause in the
// window's event loop. Everything shown here is read from the core.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/eliding_label.h"
#include "Umain/tform1.h"
#include "Umain/production_dialog.h"
#include "Umain/workbench.h"

namespace veldrix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A file name or a language's caption shown as a menu caption: Qt would take '&' as a mnemonic
// mark, so it is doubled to show the name literally.
QString LiteralCaption(const std::string& text) {
  return Q(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Fills a drop-down list with the texts and selects one. The items are replaced only when they
// differ, so a list refilled from its own change event keeps its items alive.
void FillOptionList(QComboBox* box, const std::vector<std::string>& texts, int selected) {
  QStringList wanted;
  for (const std::string& t : texts) wanted << Q(t);
  QStringList current;
  for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
  if (current != wanted) {
    box->clear();
    box->addItems(wanted);
  }
  box->setCurrentIndex(selected);
}

// A caption of the configuration panel: a text too wide for its label is cut at the end, and the
// label's tool tip holds it whole.
void ShowCaption(QLabel* label, const std::string& text) {
  const QString whole = Q(text);
  const QString shown = label->fontMetrics().elidedText(whole, Qt::ElideRight, label->width());
  label->setText(shown);
  label->setToolTip(shown == whole ? QString() : whole);
}

// The top menus' captions with an Alt+letter each: the first letter of each caption that no
// caption before it has taken is marked, so the caption reads as it is; a caption whose letters
// are all taken gets no mark. A literal '&' is doubled.
std::vector<QString> MnemonicCaptions(const std::vector<std::string>& captions) {
  std::vector<QString> out;
  QString taken;
  for (const std::string& caption : captions) {
    const QString text = Q(caption);
    QString marked;
    bool done = false;
    for (const QChar c : text) {
      if (c == QLatin1Char('&')) {
        marked += QLatin1String("&&");
        continue;
      }
      if (!done && c.isLetterOrNumber() && !taken.contains(c.toLower())) {
        taken += c.toLower();
        marked += QLatin1Char('&');
        done = true;
      }
      marked += c;
    }
    out.push_back(marked);
  }
  return out;
}

// The File menu's items whose state the menu rules give.
constexpr const char* kFileItems[] = {
    "ReloadFiles",     "LoadFiles",     "Compare1",        "SaveFiles2",      "SaveFilesas1",
    "Importfile1",     "Exportfile1",   "ProgrammMemory1", "ProgrammMemory2", "ProgrammMemory3",
    "ProgrammMemory4", "DataMemory1",   "DataMemory2",     "DataMemory3",     "DataMemory4",
    "AllFiles1",       "FLASH1",        "FLASH2",          "FLASH3",          "FLASH4",
    "ShowReadBack1",   "SaveReadBack1",   "SMP1",
};

// Items whose captions come from the language (pages, buttons, the panel and the lists have
// their own rows in ShowTexts).
constexpr const char* kCaptionedItems[] = {
    "Loadfiles1",      "LoadFiles",    "ProgrammMemory3", "DataMemory3",     "ReloadFiles",
    "ProgrammMemory1", "DataMemory1",  "SaveFiles2",      "ProgrammMemory2", "DataMemory2",
    "AllFiles1",       "SaveFilesas1", "Savefiles1",      "ProgrammMemory4", "DataMemory4",
    "ChoiceCOM1",      "TestLink1",    "Language1",       "Help1",           "About1",
    "CreateProject1",  "SaveProject1", "LoadProject1",    "Importfile1",     "SMP1",
    "Exportfile1",     "Compare1",     "Production1",     "ShowReadBack1",   "SaveReadBack1",
    "VerifyAfterWrite1",
};

}  // namespace

// ---- status and progress --------------------------------------------------------------------

QString TForm1::ShownStatus(int panel) const {
  const QString text = Q(core_->Status(panel));
  if (panel == 0) return text;
  // A text of several lines (a verify report, an error text with a note below it) shows its
  // lines side by side in the one-line panel. While a close waits, the panel says so first,
  // before each step's text.
  QString shown = text;
  shown.replace(QLatin1Char('\n'), QLatin1String("  "));
  if (closePending_) {
    const QString note = Q(core_->Text(ExtraText::CloseWaits));
    shown = shown.isEmpty() ? note : note + QStringLiteral("  -  ") + shown;
  }
  return shown;
}

void TForm1::StatusChanged(int panel, const std::string& text) {
  QLabel* label = panel == 0 ? StatusPanel0 : StatusPanel1;
  QString shown = ShownStatus(panel);
  if (panel == 0) {
    // A long path loses its middle, so that the file name stays in sight; the tool tip holds it
    // whole.
    const int room = label->width() - 2 * label->margin() - 4;
    shown = label->fontMetrics().elidedText(shown, Qt::ElideMiddle, room);
    label->setToolTip(shown == Q(text) ? QString() : Q(text));
    label->setText(shown);
  } else {
    // The whole text is the tool tip when the panel cuts it or shows its lines side by side.
    static_cast<ElidingLabel*>(label)->SetWholeText(
        shown, text.find('\n') != std::string::npos ? Q(text) : QString());
  }
  if (env_.onStatusChanged) env_.onStatusChanged(panel, text);
}

void TForm1::ErrorReported(const std::string& text) {
  if (env_.onErrorReported) env_.onErrorReported(text);
}

void TForm1::VerifyFailed(const ImageDiff& diff) {
  if (env_.onVerifyFailed) env_.onVerifyFailed(diff);
}

void TForm1::ProcessEvents() { QCoreApplication::processEvents(); }

void TForm1::Pause(int ms, Clock& clock) {
  Timer1->setInterval(ms);
  Timer1->start();
  if (clock.IsVirtual()) {
    // The pause passes on the test's clock (which may act during it); the window then handles
    // what is pending once.
    clock.SleepUs(static_cast<int64_t>(ms) * 1000);
    QCoreApplication::processEvents();
    Timer1->stop();
    return;
  }
  // Wait in an event loop: the window repaints and handles input meanwhile, without spinning.
  // The timer's first tick ends the pause; a tick that came early is followed by the rest.
  QElapsedTimer elapsed;
  elapsed.start();
  QEventLoop loop;
  const auto quit = connect(Timer1, &QTimer::timeout, &loop, &QEventLoop::quit);
  loop.exec();
  disconnect(quit);
  if (elapsed.elapsed() < ms) {
    QEventLoop rest;
    QTimer::singleShot(static_cast<int>(ms - elapsed.elapsed()) + 1, Qt::PreciseTimer, &rest,
                       &QEventLoop::quit);
    rest.exec();
  }
  // Once the application has been told to quit (the session ends during an operation), event
  // loops return at once: sleep out what is left of the pause instead of spinning.
  if (elapsed.elapsed() < ms) clock.SleepUs((ms - elapsed.elapsed()) * 1000);
  Timer1->stop();
}

// ---- parts ------------------------------------------------------------------------------------

void TForm1::PartChanged(ViewPart part) {
  if (workbench_) workbench_->PartChanged(part);
  switch (part) {
    case ViewPart::Selection:
      ShowSelection();
      break;
    case ViewPart::Tools:
      ShowTools();
      break;
    case ViewPart::ActivePage:
      PageControl1->setCurrentIndex(core_->ActivePage());
      break;
    case ViewPart::ConfigPanel:
      ShowConfigPanel();
      break;
    case ViewPart::Texts:
      ShowTexts();
      break;
    case ViewPart::RecentFiles:
      ShowRecentFiles();
      break;
    case ViewPart::Projects:
      ShowProjects();
      break;
    case ViewPart::Title: {
      // Qt takes "[*]" in a title for the place of its "modified" mark and drops it; doubled,
      // it shows literally.
      setWindowTitle(Q(core_->Title()).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
      break;
    }
    case ViewPart::ComMark:
      ShowComMark();
      break;
    case ViewPart::OperationPanel:
      Panel1->setVisible(core_->OperationPanelShown());
      break;
    case ViewPart::Production:
      ShowProduction();
      break;
    case ViewPart::Progress:
      ProgressBar1->setMaximum(core_->ProgressMaximum());
      ProgressBar1->setValue(core_->ProgressPosition());
      ShowProgressFigures();
      break;
    case ViewPart::VerifyAfterWrite:
      ShowVerifyItem();
      break;
    case ViewPart::Modified:
      ShowEditedPages();
      break;
    case ViewPart::OperationLog:
    case ViewPart::ReloadOffer:
      break;  // the workbench's
  }
}

void TForm1::ShowVerifyItem() {
  // The core tells its state at start-up, before the menus are built.
  auto* item = findChild<QAction*>(QStringLiteral("VerifyAfterWrite1"));
  if (!item) return;
  const QSignalBlocker block(item);
  item->setChecked(core_->VerifyAfterWrite());
}

void TForm1::ShowSelection() {
  const QSignalBlocker p(CB_proc), f(CB_FLASH);
  CB_proc->setCurrentIndex(core_->ProcessorIndex());
  CB_FLASH->setCurrentIndex(core_->EepromIndex());
}

void TForm1::ShowTools() {
  PageControl1->setEnabled(core_->PagesEnabled());
  const bool on = core_->DeviceToolsEnabled();
  ToolBar1->setEnabled(on);
  for (QToolButton* button : {Tload, TbPan, TBver, TBeraze}) button->setEnabled(on);
  for (int page = 0; page < kPageCount; ++page) {
    PageControl1->setTabEnabled(page, core_->TabsEnabled());
  }
}

void TForm1::GridChanged(int page, GridChange change) {
  Tdump8View* grid = Grid(page);
  const GridState& state = core_->Grid(page);
  switch (change) {
    case GridChange::Load: {
      // The grid keeps a copy of what it shows; the core's image keeps its own position.
      MemoryImage shown = core_->GridImage(page);
      grid->LoadImage(shown, state.width);
      break;
    }
    case GridChange::Clear:
      grid->ClearImage();
      break;
    case GridChange::Limit:
      grid->SetShowLimit(state.showLimit);
      break;
    case GridChange::Marks: {
      const Tdump8Texts& texts = core_->GridTexts();
      grid->SetMarks(state.markOffsets, state.markBytes,
                     state.markFromFile     ? texts.markFileTip
                     : state.markFromDevice ? texts.markDeviceTip
                                            : texts.markImageTip);
      break;
    }
    case GridChange::Visible:
      grid->setVisible(state.visible);
      break;
    case GridChange::Edit:
      ShowEditedCells(page);
      break;
  }
}

void TForm1::ShowConfigPanel() {
  const ConfigPanelState& panel = core_->Panel();
  {
    const QSignalBlocker confBlocker(ConfBox), cpBlocker(CPbox), oscBlocker(OSCbox),
        idBlocker(MaskEdit1);
    const int items = static_cast<int>(panel.checks.size());
    if (ConfBox->count() != items) ConfBox->clear();
    if (items > 0) {
      ConfBox->setEnabled(true);
      for (int i = 0; i < items; ++i) {
        // Items are reused when the count stays: a click's own change event refills the list.
        if (i >= ConfBox->count()) ConfBox->addItem(QString());
        QListWidgetItem* item = ConfBox->item(i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(panel.checks[static_cast<size_t>(i)].checked ? Qt::Checked
                                                                         : Qt::Unchecked);
        item->setText(Q(panel.checks[static_cast<size_t>(i)].text));
      }
      ConfBox->setCurrentRow(0);
    } else {
      ConfBox->setEnabled(false);
    }
    const bool protect = !panel.protectOptions.empty();
    CPbox->setEnabled(protect);
    CPlb->setEnabled(protect);
    if (protect) {
      FillOptionList(CPbox, panel.protectOptions, panel.protect);
    } else {
      CPbox->clear();
    }
    const bool osc = !panel.oscOptions.empty();
    OSCbox->setEnabled(osc);
    OSClb->setEnabled(osc);
    if (osc) {
      FillOptionList(OSCbox, panel.oscOptions, panel.osc);
    } else {
      OSCbox->clear();
    }
    if (MaskEdit1->text() != Q(panel.idText)) MaskEdit1->setText(Q(panel.idText));
  }
  Labconf->setEnabled(panel.pic);
  Label5->setEnabled(panel.pic);
  ShowCaption(Labconf, panel.wordLabel);
  IDlb->setEnabled(panel.idShown);
  MaskEdit1->setVisible(panel.idShown);
  if (panel.pic) {
    Edit2->setText(Q(panel.checksum));
    Edit2->show();
  } else {
    Edit2->hide();
  }
}

void TForm1::ShowTexts() {
  const AppCore& core = *core_;
  for (int n = 0; n < 8; ++n) {
    QAction* item = Item("L" + std::to_string(n));
    const bool shown = static_cast<size_t>(n) < core.LanguageNames().size();
    if (shown) item->setText(Q(core.Caption("L" + std::to_string(n))));
    item->setVisible(shown);
  }
  ShowEditedPages();
  for (const char* name : kCaptionedItems) Item(name)->setText(Q(core.Caption(name)));
  // The Project menu stays hidden and takes no letter.
  static const std::vector<std::string> kTopMenus = {"Loadfiles1", "ChoiceCOM1", "Language1",
                                                     "Help1", "About1"};
  std::vector<std::string> topCaptions;
  for (const std::string& name : kTopMenus) topCaptions.push_back(core.Caption(name));
  const std::vector<QString> marked = MnemonicCaptions(topCaptions);
  for (size_t k = 0; k < kTopMenus.size(); ++k) Item(kTopMenus[k])->setText(marked[k]);
  GroupBox1->setTitle(Q(core.Caption("GroupBox1")));
  for (QLabel* label : {CPlb, OSClb, Label5, IDlb}) {
    ShowCaption(label, core.Caption(label->objectName().toStdString()));
  }
  CPbox->setPlaceholderText(Q(core.Caption("CPlb")));
  // A drop-down list keeps showing its selected item; the text shows only when no item is
  // selected.
  CB_proc->setPlaceholderText(Q(core.Caption("CB_proc")));
  CB_FLASH->setPlaceholderText(Q(core.Caption("CB_FLASH")));
  for (QToolButton* button : {Tload, TbPan, TBver, TBeraze, TbStop}) {
    button->setText(Q(core.Caption(button->objectName().toStdString())));
  }
  Panel1->setText(Q(core.Caption("Panel1")));
  for (Tdump8View* grid : {dump81, dump82, dump83}) {
    grid->SetTexts(core.GridTexts());
    grid->SetCyrillic(core.Cyrillic());
  }
  ShowComTips();
}

void TForm1::ShowRecentFiles() {
  static const char* const kPrefixes[4] = {"fl", "fd", "ff", "fi"};
  for (int list = 0; list < 4; ++list) {
    for (int p = 0; p < 8; ++p) {
      QAction* item = Item(kPrefixes[list] + std::to_string(p));
      const std::string& entry = core_->RecentFile(list, p);
      if (!entry.empty()) item->setText(LiteralCaption(entry));
      item->setVisible(!entry.empty());
    }
  }
}

void TForm1::ShowProjects() {
  for (int n = 0; n < 8; ++n) {
    const std::string name = "f" + std::to_string(n) + "1";
    QAction* item = Item(name);
    const bool listed = core_->MenuItem(name).visible;
    if (listed) item->setText(LiteralCaption(core_->ProjectString(n, 6)));
    item->setVisible(listed);
  }
  Item("N1")->setVisible(core_->MenuItem("N1").visible);
  Item("Savefiles1")->setVisible(core_->MenuItem("Savefiles1").visible);
  Item("SaveProject1")->setEnabled(core_->SaveProjectEnabled());
}

void TForm1::ShowComMark() {
  QAction* chosen = Item(core_->DefaultCom() + "1");
  QMenu* com = Menu("ChoiceCOM1");
  for (QAction* a : com->actions()) {
    QFont f = a->font();
    f.setBold(a == chosen);
    a->setFont(f);
  }
  com->setDefaultAction(chosen);
}

void TForm1::ShowComTips() {
  const std::vector<std::string> tips = core_->ComTips();
  for (size_t n = 0; n < tips.size(); ++n) {
    QAction* item = Item("COM" + std::to_string(n + 1) + "1");
    item->setToolTip(Q(tips[n]));
    item->setStatusTip(Q(tips[n]));
  }
}

void TForm1::ShowProduction() {
  for (QAction* a : ToolBar1->actions()) {
    if (ToolBar1->widgetForAction(a) == TbStop) a->setVisible(core_->StopAvailable());
    if (ToolBar1->widgetForAction(a) == ProductionCounts)
      a->setVisible(core_->ProductionRunning() && core_->ProductionSoFar().any);
  }
  ShowProductionCounts(*ProductionCounts, *core_);
}

void TForm1::ShowProgressFigures() {
  // The core's figures as they are: the bar's own "%p" and "%v" never apply to them.
  const QString figures = Q(core_->ProgressText());
  ProgressBar1->setFormat(figures);
  ProgressBar1->setTextVisible(!figures.isEmpty());
}

void TForm1::ShowFileMenu() {
  for (const char* name : kFileItems) {
    const ItemState state = core_->MenuItem(name);
    QAction* item = Item(name);
    item->setVisible(state.visible);
    item->setEnabled(state.enabled);
  }
  // The check mark says which of the two the grid of the page shown shows.
  Item("ShowReadBack1")->setChecked(core_->Grid(core_->ActivePage()).readBack);
}

}  // namespace veldrix

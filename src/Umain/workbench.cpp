/*
 * Adds to the finished main window what its design lacks: menu items, keys, file drops, a
 * stretching layout, the watch on loaded files and the remembered place. User actions reach the
 * core mostly through w_.Guarded, and the core's changes come back through PartChanged, which
 * redraws the texts, the offer or the log. The event filter on the client area drives Relayout,
 * and the one on the window handles drops and starts the delayed saving of the place. AfterStart
 * has to run once after construction, since started_ holds back all remembering until then.
 */
#include "Umain/workbench.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/log_window.h"
#include "Umain/tform1.h"

namespace veldrix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The File menu's items of each page that have a key: the key goes to the item of the page shown.
struct PageKey {
  const char* menu;
  // Indexed by page number, in the order AppCore::ActivePage() counts; the shortcut's lambda uses
  // that number without a range check.
  const char* items[3];
  const char* key;
};
const PageKey kPageKeys[] = {
    {"LoadFiles", {"ProgrammMemory3", "DataMemory3", "FLASH3"}, "Ctrl+O"},
    {"SaveFiles2", {"ProgrammMemory2", "DataMemory2", "FLASH2"}, "Ctrl+S"},
    {"SaveFilesas1", {"ProgrammMemory4", "DataMemory4", "FLASH4"}, "Ctrl+Shift+S"},
};

// Items and buttons with a key of their own.
struct FixedKey {
  const char* name;
  const char* menu;  // the menu the item is in; null: a tool button
  const char* key;
};
// The shortcut lambdas keep references to entries of this table and of kPageKeys, so both must
// stay static for the life of the program.
const FixedKey kFixedKeys[] = {
    {"Tload", nullptr, "Ctrl+R"},         {"TbPan", nullptr, "Ctrl+W"},
    {"TBver", nullptr, "Ctrl+Shift+R"},   {"TBeraze", nullptr, "Ctrl+Shift+W"},
    {"Compare1", "Loadfiles1", "Ctrl+D"}, {"TestLink1", "ChoiceCOM1", "Ctrl+T"},
};

constexpr int kWatchIntervalMs = 1000;
constexpr int kPlaceDelayMs = 500;

}  // namespace

Workbench::Workbench(TForm1& window, QWidget* client)
    : QObject(&window), w_(window), client_(client) {
  setObjectName(QStringLiteral("Workbench"));
  // Relayout computes from these design sizes, so they have to be taken before the filter is
  // installed and before anything resizes the client.
  designClient_ = client->size();
  designMain_ = w_.PageControl1->geometry();
  for (QObject* child : client->children()) {
    // Direct children only; a control added to the client later is not moved by Relayout. The
    // pointers are used at each resize, so these controls must live as long as the client.
    if (auto* widget = qobject_cast<QWidget*>(child)) design_[widget] = widget->geometry();
  }
  designGrid_ = w_.dump81->size();
  client->installEventFilter(this);
  w_.installEventFilter(this);
  w_.setAcceptDrops(true);

  // BuildItems comes first because ShowTexts, at the end, needs its two actions and the
  // ReloadOffer button.
  BuildItems();
  BuildShortcuts();

  WatchTimer = new QTimer(this);
  WatchTimer->setInterval(kWatchIntervalMs);
  connect(WatchTimer, &QTimer::timeout, this, [this] { CheckFiles(); });
  WatchTimer->start();
  placeTimer_ = new QTimer(this);
  // Each move or resize restarts this timer, so dragging the window stores one place, half a
  // second after the last event, instead of hundreds.
  placeTimer_->setSingleShot(true);
  placeTimer_->setInterval(kPlaceDelayMs);
  connect(placeTimer_, &QTimer::timeout, this, [this] { RememberPlace(); });
  for (QComboBox* list : {w_.CB_proc, w_.CB_FLASH}) {
    // After the window's own handler: the choice as the core took it.
    connect(list, &QComboBox::activated, this, [this] {
      // activated comes from the user's choice, not from setCurrentIndex, and started_ keeps the
      // start-up from storing anything.
      if (started_) w_.Guarded([this] { w_.Core().RememberChosenDevices(); }, true);
    });
  }
  ShowTexts();
}

void Workbench::BuildItems() {
  QMenu* file = w_.Menu("Loadfiles1");
  file->addSeparator()->setObjectName(QStringLiteral("wbSeparator"));
  QAction* reload = file->addAction(QString());
  reload->setObjectName(QStringLiteral("ReloadChanged1"));
  reload->setCheckable(true);
  connect(reload, &QAction::triggered, this, [this](bool on) {
    w_.Guarded([this, on] { w_.Core().SetReloadChanged(on); }, true);
    // Sets the check mark back to what the core holds, in case the change did not go through.
    ShowOffer();
  });
  QAction* log = file->addAction(QString());
  log->setObjectName(QStringLiteral("Log1"));
  log->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  connect(log, &QAction::triggered, this, [this] { ShowLog(); });

  ReloadOffer = new QToolButton(&w_);
  ReloadOffer->setObjectName(QStringLiteral("ReloadOffer"));
  ReloadOffer->setAutoRaise(true);
  ReloadOffer->setStyleSheet(QStringLiteral("QToolButton { color: #a00000; }"));
  if (auto* bar = w_.findChild<QStatusBar*>(QStringLiteral("StatusBar1"))) {
    bar->addPermanentWidget(ReloadOffer);
  }
  // Hidden until ShowOffer has a text for it; otherwise an empty button would sit in the status
  // bar.
  ReloadOffer->hide();
  connect(ReloadOffer, &QToolButton::clicked, this, [this] { ReloadClick(); });
}

void Workbench::BuildShortcuts() {
  for (const PageKey& key : kPageKeys) {
    const QKeySequence sequence(QString::fromLatin1(key.key));
    auto* shortcut = new QShortcut(sequence, &w_);
    connect(shortcut, &QShortcut::activated, this, [this, &key] {
      const AppCore& core = w_.Core();
      const std::string item = key.items[core.ActivePage()];
      // The key must not reach an item the mouse could not reach, so the whole menu path is asked.
      // With page 1 shown, Ctrl+S triggers DataMemory2 only when Loadfiles1, SaveFiles2 and
      // DataMemory2 are all usable.
      if (core.MenuItem("Loadfiles1").Usable() && core.MenuItem(key.menu).Usable() &&
          core.MenuItem(item).Usable()) {
        w_.Item(item)->trigger();
      }
    });
    for (const char* item : key.items) {
      // The menu shows the key; the window's shortcut above runs it, by the menu's rules.
      w_.Item(item)->setShortcutContext(Qt::WidgetShortcut);
      // Kept apart from the action's own shortcut, which ShowPageShortcuts clears while another
      // page is shown.
      w_.Item(item)->setProperty("wbKey", sequence);
    }
  }
  for (const FixedKey& key : kFixedKeys) {
    const QKeySequence sequence(QString::fromLatin1(key.key));
    auto* shortcut = new QShortcut(sequence, &w_);
    if (!key.menu) {
      // An entry without a menu has to carry the object name of an existing QToolButton, as the
      // result is used at once.
      auto* button = w_.findChild<QToolButton*>(QString::fromLatin1(key.name));
      button->setToolTip(sequence.toString(QKeySequence::NativeText));
      connect(shortcut, &QShortcut::activated, this, [this, button] {
        if (button->isEnabled() && w_.ToolBar1->isEnabled() && !button->isHidden()) button->click();
      });
      continue;
    }
    QAction* item = w_.Item(key.name);
    item->setShortcut(sequence);
    // With the default window context the action and the QShortcut would claim the same key, and
    // Qt would treat it as ambiguous and run neither.
    item->setShortcutContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, &key, item] {
      const AppCore& core = w_.Core();
      if (core.MenuItem(key.menu).Usable() && core.MenuItem(key.name).Usable()) item->trigger();
    });
  }
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), &w_);
  connect(f5, &QShortcut::activated, this, [this] { ReloadClick(); });
  connect(w_.PageControl1, &QTabWidget::currentChanged, this, [this] { ShowPageShortcuts(); });
  ShowPageShortcuts();
}

void Workbench::ShowPageShortcuts() {
  const int page = w_.PageControl1->currentIndex();
  for (const PageKey& key : kPageKeys) {
    for (int p = 0; p < 3; ++p) {
      QAction* item = w_.Item(key.items[p]);
      // An empty sequence removes the key from the menu. On page 2 only FLASH3 shows Ctrl+O;
      // ProgrammMemory3 and DataMemory3 show none.
      item->setShortcut(p == page ? item->property("wbKey").value<QKeySequence>() : QKeySequence());
    }
  }
}

void Workbench::ShowTexts() {
  const AppCore& core = w_.Core();
  w_.Item("ReloadChanged1")->setText(Q(core.WorkbenchText(WbText::ReloadChangedItem)));
  w_.Item("Log1")->setText(Q(core.WorkbenchText(WbText::LogItem)));
  if (log_) log_->ShowTexts();
  ShowOffer();
}

void Workbench::ShowOffer() {
  const AppCore& core = w_.Core();
  // setChecked does not emit triggered, so this does not call SetReloadChanged again.
  w_.Item("ReloadChanged1")->setChecked(core.ReloadChanged());
  const std::string offer = core.ReloadOffer();
  ReloadOffer->setText(Q(offer));
  ReloadOffer->setVisible(!offer.empty());
}

void Workbench::PartChanged(ViewPart part) {
  switch (part) {
    case ViewPart::Texts:
      ShowTexts();
      break;
    case ViewPart::ReloadOffer:
      ShowOffer();
      break;
    case ViewPart::OperationLog:
      if (log_) log_->Refresh();
      break;
    default:
      break;
  }
}

void Workbench::AfterStart(const std::vector<std::string>& files) {
  if (auto place = w_.Core().RememberedWindowPlace()) {
    const QRect wanted(place->left, place->top, place->width, place->height);
    // A place off every screen (a monitor since unplugged) keeps the centred design place.
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->availableGeometry().intersects(wanted)) onScreen = true;
    }
    // The size is restored even when the place is off screen; only the move depends on onScreen,
    // for which the slightest overlap with a screen is enough.
    w_.resize(wanted.size().expandedTo(w_.minimumSize()));
    if (onScreen) w_.move(wanted.topLeft());
  }
  // Devices before files: choosing a device empties the images, which would discard files already
  // loaded.
  w_.Guarded([this] { w_.Core().ChooseRememberedDevices(); });
  if (!files.empty()) w_.Guarded([this, &files] { w_.Core().OpenFiles(-1, files); });
  started_ = true;
}

void Workbench::SetTrace(const TraceCapture* trace) {
  // Kept for a log window created later, when Log() hands it over; the capture is not owned here.
  trace_ = trace;
  if (log_) log_->SetTrace(trace);
}

LogWindow& Workbench::Log() {
  if (!log_) {
    log_ = new LogWindow(w_.Core(), &w_);
    // The parent makes the main window delete the log; the flag still makes it a window of its
    // own.
    log_->setWindowFlag(Qt::Window);
    log_->SetTrace(trace_);
  }
  return *log_;
}

void Workbench::ShowLog() {
  LogWindow& log = Log();
  log.Refresh();
  log.show();
  log.raise();
  log.activateWindow();
}

void Workbench::CheckFiles() {
  AppCore& core = w_.Core();
  // The timer can fire while a running command processes events. The tick is simply dropped, and
  // the next one comes a second later.
  if (core.CommandRunning() || core.OperationRunning()) return;
  w_.Guarded([&core] { core.CheckChangedFiles(); });
}

void Workbench::ReloadClick() {
  if (w_.Core().ChangedPages().empty()) return;
  w_.Guarded([this] { w_.Core().ReloadChangedFiles(); });
}

int Workbench::DropPage(const QPoint& windowPos) const {
  QTabBar* tabs = w_.PageControl1->tabBar();
  const QPoint at = tabs->mapFrom(&w_, windowPos);
  // tabAt gives -1 between or beside the tabs, and the drop then goes to the page shown. A drop on
  // the second tab gives 1.
  const int tab = tabs->rect().contains(at) ? tabs->tabAt(at) : -1;
  return tab >= 0 ? tab : w_.Core().ActivePage();
}

void Workbench::DropFiles(int page, const std::vector<std::string>& names) {
  w_.Guarded([this, page, &names] { w_.Core().OpenFiles(page, names); });
}

bool Workbench::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    Relayout();
  } else if (watched == &w_) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // The drag enter and drag move events both derive from QDropEvent, so one cast serves
        // both.
        auto* drag = static_cast<QDropEvent*>(event);
        bool files = false;
        for (const QUrl& url : drag->mimeData()->urls()) files = files || url.isLocalFile();
        if (files) drag->acceptProposedAction();
        // True ends the event here as accepted; without a local file it goes on to the window's
        // own handling.
        return files;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> names;
        for (const QUrl& url : drop->mimeData()->urls()) {
          if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
        }
        if (names.empty()) return false;
        drop->acceptProposedAction();
        DropFiles(DropPage(drop->position().toPoint()), names);
        return true;
      }
      case QEvent::Move:
      case QEvent::Resize:
        if (started_) placeTimer_->start();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void Workbench::Relayout() {
  // Never negative: a client smaller than the design leaves the controls at their design places
  // instead of pushing them together.
  const int dw = std::max(0, client_->width() - designClient_.width());
  const int dh = std::max(0, client_->height() - designClient_.height());
  for (const auto& [widget, rect] : design_) {
    // Starts from the design rectangle each time, so repeated resizing adds up no rounding errors.
    QRect place = rect;
    if (widget == w_.PageControl1) {
      place.setSize(rect.size() + QSize(dw, dh));
    } else if (rect.left() >= designMain_.right()) {
      place.translate(dw, 0);  // the lists and the configuration panel beside the pages
    } else if (rect.top() >= designMain_.bottom()) {
      // The tool bar, the progress bar and the status bar under the pages: they keep to the
      // bottom and take the width the pages take.
      place.translate(0, dh);
      // A bar ending within 4 pixels of the pages' right edge counts as full width and grows;
      // shorter ones only move down.
      if (rect.right() >= designMain_.right() - 4) place.setWidth(rect.width() + dw);
    } else {
      place.translate(dw / 2, dh / 2);  // the notice over the pages stays in their middle
    }
    widget->setGeometry(place);
  }
  // The grids fill their pages: more rows in a taller window, the columns as wide as the
  // grid's width gives (column 0 two parts, the eight values one each, the characters four).
  for (Tdump8View* grid : {w_.dump81, w_.dump82, w_.dump83}) {
    grid->resize(designGrid_ + QSize(dw, dh));
    // 2 + 8 + 4 = 14 parts. A grid 423 wide gives a = 30, so columns of 60, eight times 30 and
    // 120; the remaining 3 pixels stay unused.
    const int a = grid->width() / 14;
    grid->setColumnWidth(0, 2 * a);
    for (int col = 1; col <= 8; ++col) grid->setColumnWidth(col, a);
    grid->setColumnWidth(Tdump8::kCharCol, 4 * a);
  }
}

void Workbench::RememberPlace() {
  // pos() counts the window frame and size() does not, which matches the move() and resize() in
  // AfterStart; mixing in frameGeometry() would make the window grow at each start.
  const QRect frame(w_.pos(), w_.size());
  w_.Guarded(
      [this, frame] {
        AppCore& core = w_.Core();
        const auto known = core.RememberedWindowPlace();
        // An unchanged place is not written again, for example after the window was moved away and
        // back within the delay.
        if (known && QRect(known->left, known->top, known->width, known->height) == frame) return;
        core.RememberWindowPlace({frame.x(), frame.y(), frame.width(), frame.height()});
      },
      true);
}

}  // namespace veldrix

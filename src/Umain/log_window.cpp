/*
 * Shows the core's operation log and the attached trace in two read-only tabs, and copies or saves
 * the text of the tab in front. A timer calls Refresh every 200 ms, which appends only what lies
 * past the two counters instead of rebuilding the text. SetTrace, CopyClick and SaveClick call
 * Refresh themselves, so they do not wait for the next tick. The core is held by reference and the
 * trace by plain pointer: both must stay alive while in use here, and SetTrace with null detaches
 * the trace.
 */
#include "Umain/log_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_core.h"
#include "app/app_log.h"
#include "platform/file_io.h"

namespace veldrix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QPlainTextEdit* LogText(const char* name) {
  auto* edit = new QPlainTextEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return edit;
}

// The lines from `from` on, without the last line end (each append is a paragraph of its own).
QString Lines(const std::string& text) {
  QString lines = Q(text);
  if (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
  return lines;
}

}  // namespace

LogWindow::LogWindow(AppCore& core, QWidget* parent) : QDialog(parent), core_(core) {
  setObjectName(QStringLiteral("LogWindow"));
  setModal(false);
  resize(720, 400);
  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("LogTabs"));
  Operations = LogText("LogOperations");
  Trace = LogText("LogTrace");
  // The tab keeps what the trace keeps.
  Trace->setMaximumBlockCount(static_cast<int>(TraceCapture::kKeptLines));
  // The order matters: ShowTexts, ShownText and CopyClick take index 0 for the operations and 1
  // for the trace. The titles stay empty until ShowTexts fills them in.
  Tabs->addTab(Operations, QString());
  Tabs->addTab(Trace, QString());
  CopyButton = new QPushButton(this);
  CopyButton->setObjectName(QStringLiteral("LogCopy"));
  SaveButton = new QPushButton(this);
  SaveButton->setObjectName(QStringLiteral("LogSave"));
  CloseButton = new QPushButton(this);
  CloseButton->setObjectName(QStringLiteral("LogClose"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CopyButton);
  buttons->addWidget(SaveButton);
  buttons->addStretch(1);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Tabs, 1);
  layout->addLayout(buttons);
  connect(CopyButton, &QPushButton::clicked, this, [this] { CopyClick(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
  // Closing only hides the window; the timer runs on, so the tabs keep filling in the meantime.
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);
  // The trace grows by every byte on the line: it is shown in batches, also while an operation
  // lets the window handle its events.
  timer_ = new QTimer(this);
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
  timer_->start();
  ShowTexts();
  Refresh();
}

void LogWindow::SetTrace(const TraceCapture* trace) {
  trace_ = trace;
  // Back to zero before the Refresh below, so that the new trace is read from its start and not
  // from the old one's count.
  traceShown_ = 0;
  Trace->clear();
  Refresh();
}

void LogWindow::Refresh() {
  const auto& entries = core_.Log().Entries();
  // With 5 entries and 3 already shown, entries 3 and 4 are appended in one go and the counter
  // becomes 5. This relies on entries being added at the end.
  if (entries.size() > operationsShown_) {
    std::string text;
    for (size_t i = operationsShown_; i < entries.size(); ++i) {
      text += OperationLog::Line(entries[i]) + "\n";
    }
    Operations->appendPlainText(Lines(text));
    operationsShown_ = entries.size();
  }
  if (trace_ && trace_->LineCount() > traceShown_) {
    Trace->appendPlainText(Lines(trace_->TextFrom(traceShown_)));
    traceShown_ = trace_->LineCount();
  }
}

void LogWindow::ShowTexts() {
  setWindowTitle(Q(core_.WorkbenchText(WbText::LogItem)));
  Tabs->setTabText(0, Q(core_.WorkbenchText(WbText::LogOperations)));
  Tabs->setTabText(1, Q(core_.WorkbenchText(WbText::LogTrace)));
  CopyButton->setText(Q(core_.WorkbenchText(WbText::Copy)));
  SaveButton->setText(Q(core_.WorkbenchText(WbText::SaveLog)));
  CloseButton->setText(Q(core_.WorkbenchText(WbText::Close)));
}

QString LogWindow::ShownText() const {
  const auto* edit = Tabs->currentIndex() == 1 ? Trace : Operations;
  QString text = edit->toPlainText();
  // toPlainText gives no line end after the last paragraph, so it is put back here; an empty tab
  // stays empty.
  if (!text.isEmpty()) text += QLatin1Char('\n');
  return text;
}

void LogWindow::CopyClick() {
  Refresh();
  const auto* edit = Tabs->currentIndex() == 1 ? Trace : Operations;
  const QString selected = edit->textCursor().selectedText();
  // A selection of several lines holds paragraph separators, not line ends.
  QApplication::clipboard()->setText(
      selected.isEmpty() ? ShownText()
                         : QString(selected).replace(QChar(0x2029), QLatin1Char('\n')));
}

void LogWindow::SaveClick() {
  Refresh();
  // Taken before the file dialog opens, so the file holds the text as it stood at the click even
  // if the timer adds lines meanwhile. The command below refers to this local and must therefore
  // run before SaveClick returns.
  const std::string text = ShownText().toStdString();
  // Saving touches no device: it is taken also while an operation runs.
  core_.RunCommand(
      [this, &text] {
        core_.PrepareFileDialog(saveDialog_, DialogPurpose::SaveLog);
        // The working directory is only the fallback for a dialog state that names no directory. A
        // cancelled dialog gives no name, and nothing is written.
        if (saveDialog_.initialDir.empty()) saveDialog_.initialDir = core_.WorkDir();
        if (auto name = core_.dialogs().SaveFile(saveDialog_)) WriteFileAtomically(*name, text);
      },
      true);
}

}  // namespace veldrix

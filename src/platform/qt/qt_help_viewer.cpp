/*
 * Shows an HTML help page at a given anchor in one window that is built once and reused. ShowTopic
 * and ShowContext only form the anchor; Show brings the window up, then loads the file or puts a
 * notice in its place. It records which of the two is visible in showingNotice_, which
 * CurrentAnchor and the next Show depend on.
 */
#include "platform/qt/qt_help_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace veldrix {

QtHelpViewer::QtHelpViewer() : window_(std::make_unique<QWidget>()) {
  window_->setObjectName(QStringLiteral("HelpViewer"));
  window_->setWindowTitle(QStringLiteral("Veldrix Help"));
  window_->resize(640, 480);
  // An open help window does not keep the program running once the main window is closed.
  window_->setAttribute(Qt::WA_QuitOnClose, false);

  // The widgets are children of window_ and are deleted with it, so browser_ is a plain pointer
  // that must not be deleted separately.
  auto* back = new QToolButton(window_.get());
  back->setObjectName(QStringLiteral("HelpBack"));
  back->setText(QStringLiteral("Back"));
  auto* forward = new QToolButton(window_.get());
  forward->setObjectName(QStringLiteral("HelpForward"));
  forward->setText(QStringLiteral("Forward"));
  auto* home = new QToolButton(window_.get());
  home->setObjectName(QStringLiteral("HelpHome"));
  home->setText(QStringLiteral("Home"));
  // No page is loaded yet; the browser's signals connected below enable the buttons when there is
  // somewhere to go.
  back->setEnabled(false);
  forward->setEnabled(false);
  home->setEnabled(false);

  browser_ = new QTextBrowser(window_.get());
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addWidget(home);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(window_.get());
  layout->addLayout(buttons);
  layout->addWidget(browser_);

  QObject::connect(back, &QToolButton::clicked, browser_, &QTextBrowser::backward);
  QObject::connect(forward, &QToolButton::clicked, browser_, &QTextBrowser::forward);
  QObject::connect(home, &QToolButton::clicked, browser_, &QTextBrowser::home);
  QObject::connect(browser_, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
  QObject::connect(browser_, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
  QObject::connect(browser_, &QTextBrowser::sourceChanged, home,
                   [home](const QUrl& url) { home->setEnabled(!url.isEmpty()); });
}

// Defined here because the header only forward-declares QWidget, and unique_ptr needs the complete
// type to delete it.
QtHelpViewer::~QtHelpViewer() = default;

void QtHelpViewer::ShowTopic(const std::string& helpFile, const std::string& topic) {
  Show(helpFile, QString::fromStdString(topic));
}

void QtHelpViewer::ShowContext(const std::string& helpFile, int context) {
  // Context 12 leads to the anchor "context12".
  Show(helpFile, QStringLiteral("context") + QString::number(context));
}

QString QtHelpViewer::CurrentAnchor() const {
  // While the notice is up, source() may still name the page loaded earlier, so the flag is asked
  // first.
  return showingNotice_ ? QString() : browser_->source().fragment();
}

void QtHelpViewer::Show(const std::string& helpFile, const QString& anchor) {
  // The window comes up before the file is checked, so that the notice is seen too.
  window_->show();
  window_->raise();
  window_->activateWindow();
  QString path = QFile::decodeName(helpFile.c_str());
  QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    // Also disables Back and Forward, which would otherwise lead from the notice into earlier
    // pages.
    browser_->clearHistory();
    browser_->setHtml(QStringLiteral("<h3>Veldrix Help</h3><p>The help file <b>%1</b> cannot be "
                                     "opened: it is missing or unreadable.</p>")
                          .arg(path.toHtmlEscaped()));
    showingNotice_ = true;
    return;
  }
  // An absolute path keeps the URL independent of the page currently shown, against which the
  // browser resolves relative ones.
  QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  url.setFragment(anchor);
  // The file is HTML whatever its extension (the help file keeps its historical name).
  browser_->setSource(url, QTextDocument::HtmlResource);
  // The browser only scrolls when the file is the one it last loaded; after the notice the file
  // must be loaded again.
  if (showingNotice_) browser_->reload();
  showingNotice_ = false;
}

}  // namespace veldrix

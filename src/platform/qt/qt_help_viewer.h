#pragma once
// The help window: the HTML help file in a browser of our own ("Veldrix Help") with back,
// forward and home buttons. A topic is the anchor of that name, context n the anchor
// "context" + n. A help file that cannot be found is said so inside the window.
#include <QString>
#include <memory>
#include <string>

#include "platform/help_viewer.h"

class QTextBrowser;
class QToolButton;
class QWidget;

namespace veldrix {

class QtHelpViewer final : public HelpViewer {
 public:
  QtHelpViewer();
  ~QtHelpViewer() override;
  QtHelpViewer(const QtHelpViewer&) = delete;
  QtHelpViewer& operator=(const QtHelpViewer&) = delete;

  void ShowTopic(const std::string& helpFile, const std::string& topic) override;
  void ShowContext(const std::string& helpFile, int context) override;

  // The anchor the browser was sent to ("" for none or when the file is missing).
  QString CurrentAnchor() const;
  QWidget* Window() const { return window_.get(); }
  QTextBrowser* Browser() const { return browser_; }

 private:
  void Show(const std::string& helpFile, const QString& anchor);

  std::unique_ptr<QWidget> window_;
  QTextBrowser* browser_;
  // True while the browser shows the missing-file text instead of its source.
  bool showingNotice_ = false;
};

}  // namespace veldrix

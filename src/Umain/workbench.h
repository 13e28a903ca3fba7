#pragma once
// The main window's workbench: files dropped on it, the offer to reload changed files (a click
// or F5), the keyboard shortcuts shown in the menus and tips, the log window, the window that
// grows beyond its design size, and the place, size and devices remembered for the next start.
// It works on the window's controls by their names and on the core's commands; the decisions
// (which page a file goes to, what changed, what is remembered) are the core's.
#include <QObject>
#include <QRect>
#include <map>
#include <string>
#include <vector>

class QAction;
class QEvent;
class QShortcut;
class QTimer;
class QToolButton;
class QWidget;

namespace veldrix {

class LogWindow;
class TForm1;
class TraceCapture;
enum class ViewPart;

class Workbench : public QObject {
  Q_OBJECT

 public:
  // Built at the end of the design-time window, client: the window's client area.
  Workbench(TForm1& window, QWidget* client);

  // The program's start after FormCreate: the remembered place and devices, then the files of
  // the command line. From then on choices, place and size are remembered.
  void AfterStart(const std::vector<std::string>& files);
  void SetTrace(const TraceCapture* trace);
  // The core changed a part of what the window shows.
  void PartChanged(ViewPart part);

  // The page a drop at pos (in window coordinates) loads into: a page's tab or the page shown.
  int DropPage(const QPoint& windowPos) const;
  void DropFiles(int page, const std::vector<std::string>& names);
  // Lays the window's controls out for the client area's size (the design size at least).
  void Relayout();
  // The log window (created at the first use).
  LogWindow& Log();
  void ShowLog();
  // Looks at the loaded files on disk (the timer's tick).
  void CheckFiles();
  void ReloadClick();
  QToolButton* ReloadOffer = nullptr;  // in the status bar while changed files wait
  QTimer* WatchTimer = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildItems();
  void BuildShortcuts();
  void ShowPageShortcuts();
  void ShowTexts();
  void ShowOffer();
  void RememberPlace();

  TForm1& w_;
  QWidget* client_;
  QSize designClient_;
  QRect designMain_;
  std::map<QWidget*, QRect> design_;
  QSize designGrid_;
  LogWindow* log_ = nullptr;
  const TraceCapture* trace_ = nullptr;
  QTimer* placeTimer_ = nullptr;
  bool started_ = false;
};

}  // namespace veldrix

#pragma once
// TForm2, the about box: a picture of the program filling the window and one button that closes
// it. Shown modally by the main window's "About" command.
#include <QDialog>

class QPushButton;

namespace veldrix {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  void Button1Click();

  QWidget* Image1 = nullptr;
  QPushButton* Button1 = nullptr;
};

// The picture of the about box and of the splash window, drawn at the given size.
class ProgrammerPicture : public QWidget {
  Q_OBJECT

 public:
  ProgrammerPicture(const QString& title, const QString& subtitle, QWidget* parent);

 protected:
  void paintEvent(class QPaintEvent* event) override;

 private:
  QString title_;
  QString subtitle_;
};

}  // namespace veldrix

#pragma once
// TForm3, the splash window shown while the main window is created.
#include <QWidget>

namespace veldrix {

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDesignWidth = 336;
  static constexpr int kDesignHeight = 261;

  explicit TForm3(QWidget* parent = nullptr);

  // The design size scaled by 96 / the window's pixels per inch (integer division), so that it
  // keeps its size in pixels on screens of any density.
  static QSize ScaledSize(int designWidth, int designHeight, int dpiX, int dpiY);

  QWidget* Image1 = nullptr;
};

}  // namespace veldrix

/*
 * Builds the splash window: a titled frame of fixed size with one picture covering it.
 */
#include "Unit3/tform3.h"

#include "Uabout/tform2.h"

namespace veldrix {

TForm3::TForm3(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Universal Programmer"));
  // A title bar without any border icon.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  const QSize size = ScaledSize(kDesignWidth, kDesignHeight, logicalDpiX(), logicalDpiY());
  setFixedSize(size);

  Image1 = new ProgrammerPicture(QStringLiteral("Veldrix"), QStringLiteral("Universal Programmer"),
                                 this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, size.width(), size.height());
}

QSize TForm3::ScaledSize(int designWidth, int designHeight, int dpiX, int dpiY) {
  // A density of zero or less counts as 96, which keeps the design size and avoids dividing by
  // zero.
  if (dpiX <= 0) dpiX = 96;
  if (dpiY <= 0) dpiY = 96;
  // At 192 dpi, 336 x 261 becomes 168 x 130, the half pixel dropped.
  return QSize(designWidth * 96 / dpiX, designHeight * 96 / dpiY);
}

}  // namespace veldrix

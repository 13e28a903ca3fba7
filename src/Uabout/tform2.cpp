/*
 * Builds the fixed-size about box and paints its picture with QPainter calls. The TForm2
 * constructor lays the picture over the whole window and then puts the button on top; a click runs
 * Button1Click, which accepts the dialog and so ends a modal exec. The picture keeps only its two
 * strings and works out its layout from the widget's rectangle at each paint, so it also fits
 * other sizes.
 */
#include "Uabout/tform2.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace veldrix {

ProgrammerPicture::ProgrammerPicture(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle) {}

// A dark blue board with a 28-pin chip in a socket, the program's name above it.
void ProgrammerPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();

  QLinearGradient sky(area.topLeft(), area.bottomLeft());
  sky.setColorAt(0, QColor(16, 40, 96));
  sky.setColorAt(1, QColor(4, 12, 36));
  p.fillRect(area, sky);

  // Circuit traces.
  p.setPen(QPen(QColor(60, 120, 200, 120), 2));
  // The six traces lie 8% of the height apart, from 45% (i = 0) to 85% (i = 5). Each is drawn in
  // two pieces that leave the middle half of the width free for the chip, which takes 42%.
  for (int i = 0; i < 6; ++i) {
    const double y = area.height() * (0.45 + 0.08 * i);
    p.drawLine(QPointF(0, y), QPointF(area.width() * 0.25, y));
    p.drawLine(QPointF(area.width() * 0.75, y), QPointF(area.width(), y));
  }

  // The chip.
  const double chipW = area.width() * 0.42;
  const double chipH = area.height() * 0.34;
  const QRectF chip(area.center().x() - chipW / 2, area.height() * 0.46, chipW, chipH);
  p.setPen(QPen(QColor(200, 200, 210), 1));
  const int pins = 14;
  for (int i = 0; i < pins; ++i) {
    // Adding 0.5 centres each pin in its own fourteenth of the chip: pin 0 sits at 1/28 of the
    // width, pin 13 at 27/28.
    const double x = chip.left() + chipW * (i + 0.5) / pins;
    p.fillRect(QRectF(x - 2, chip.top() - 7, 4, 7), QColor(210, 210, 220));
    p.fillRect(QRectF(x - 2, chip.bottom(), 4, 7), QColor(210, 210, 220));
  }
  QPainterPath body;
  body.addRoundedRect(chip, 4, 4);
  p.fillPath(body, QColor(30, 30, 34));
  p.drawPath(body);
  // Set only after the outline is drawn: drawPath also fills with the current brush and would
  // paint over the dark body.
  p.setBrush(QColor(70, 70, 80));
  p.drawEllipse(QPointF(chip.left() + 10, chip.center().y()), 4, 4);
  p.setPen(QColor(230, 200, 80));
  QFont chipFont = font();
  chipFont.setPointSizeF(chipFont.pointSizeF() * 0.9);
  chipFont.setBold(true);
  p.setFont(chipFont);
  p.drawText(chip, Qt::AlignCenter, QStringLiteral("PIC / AVR / 24Cxx"));

  // The name.
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
  titleFont.setBold(true);
  p.setFont(titleFont);
  p.setPen(QColor(250, 250, 255));
  p.drawText(QRectF(0, area.height() * 0.05, area.width(), area.height() * 0.2), Qt::AlignCenter,
             title_);
  QFont subFont = font();
  subFont.setItalic(true);
  p.setFont(subFont);
  p.setPen(QColor(170, 200, 255));
  p.drawText(QRectF(0, area.height() * 0.25, area.width(), area.height() * 0.12), Qt::AlignCenter,
             subtitle_);
}

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Veldrix  V2.01"));
  // Only the system menu among the border icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(361, 220);

  Image1 = new ProgrammerPicture(QStringLiteral("Veldrix"),
                                 QStringLiteral("Universal Programmer  V2.01"), this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 361, 220);

  // Created after the picture on purpose: sibling widgets stack in order of creation, and the
  // picture would otherwise cover the button.
  Button1 = new QPushButton(QStringLiteral("ОК"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(12, 192, 337, 21);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm2::Button1Click() { accept(); }

}  // namespace veldrix

#pragma once
// A one-line label that shows a text too long for it with its middle left out ("…"), and then
// holds the whole text as its tool tip. text() stays the whole text.
#include <QLabel>

namespace veldrix {

class ElidingLabel : public QLabel {
 public:
  explicit ElidingLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  // The text as drawn in the label's present width.
  QString ShownText() const;
  // Sets the text and its tool tip; without a tip of its own a text too long for the label has
  // itself as its tip.
  void SetWholeText(const QString& text, const QString& tip = QString());
  // However long the text, the label asks for no more room than its layout gives it.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override { return minimumSizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateTip();
  QString tip_;
};

}  // namespace veldrix

/*
 * Draws a label's text cut to the present width while QLabel goes on holding the whole string.
 * ShownText does the cutting for both the painting and the tool tip, so the two agree on whether
 * text is missing. The tip depends on the width, so it is worked out again after each resize as
 * well as in SetWholeText.
 */
#include "Umain/eliding_label.h"

#include <QPainter>
#include <algorithm>
#include <QStyle>
#include <QStyleOption>

namespace veldrix {

QString ElidingLabel::ShownText() const {
  const int room = contentsRect().width() - 2 * margin();
  // A label narrower than its two margins would give a negative width, so it is held at 0.
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(room, 0));
}

QSize ElidingLabel::minimumSizeHint() const {
  return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

void ElidingLabel::SetWholeText(const QString& text, const QString& tip) {
  tip_ = tip;
  setText(text);
  UpdateTip();
}

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, room, Qt::AlignLeft | Qt::AlignVCenter, option.palette,
                        isEnabled(), ShownText(), foregroundRole());
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateTip();
}

void ElidingLabel::UpdateTip() {
  const bool cut = ShownText() != text();
  setToolTip(cut && tip_.isEmpty() ? text() : tip_);
}

}  // namespace veldrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KeyScrollBar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace velk {

KeyScrollBar::KeyScrollBar(Qt::Orientation orientation, Groove groove, QWidget* parent)
    : QScrollBar(orientation, parent), groove_(groove) {
  setFocusPolicy(Qt::StrongFocus);
}

void KeyScrollBar::paintEvent(QPaintEvent* event) {
  if (groove_ == Groove::Style) {
    QScrollBar::paintEvent(event);
  } else {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls =
        QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
  }
  if (!hasFocus()) return;
  // Styles draw no focus on scroll bars; a dark and a light dashed frame show on any colour.
  QPainter painter(this);
  const QRect frame = rect().adjusted(1, 1, -2, -2);
  painter.setPen(QPen(Qt::black, 2, Qt::DashLine));
  painter.drawRect(frame);
  painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
  painter.drawRect(frame.adjusted(2, 2, -2, -2));
}

void KeyScrollBar::keyPressEvent(QKeyEvent* event) {
  // Qt reads the arrows of a horizontal scroll bar backwards (Left adds): Left and Right here
  // move the thumb the way they point, as the bar's own arrows do.
  if (orientation() == Qt::Horizontal && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    triggerAction(event->key() == Qt::Key_Left ? SliderSingleStepSub : SliderSingleStepAdd);
    event->accept();
    return;
  }
  QScrollBar::keyPressEvent(event);
}

void KeyScrollBar::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();  // goes on to the scroll area around
    return;
  }
  QScrollBar::wheelEvent(event);
}

}  // namespace velk

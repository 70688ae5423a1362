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
  const int key = event->key();
  if (typeValue_ && event->modifiers() == Qt::NoModifier) {
    const QString text = event->text();
    const bool startsNumber = text.size() == 1 && (text[0].isDigit() || text == "-" || text == "." || text == "+");
    if (startsNumber || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
      typeValue_(startsNumber ? text : QString());
      event->accept();
      return;
    }
  }
  if (orientation() == Qt::Horizontal) {
    // Qt reads the keys of a horizontal scroll bar backwards (Left and Up add): here Left and
    // Right move the thumb the way they point, as the bar's own arrows do, and Up raises the
    // value, as on the vertical sliders, whose positions count downwards.
    SliderAction action = SliderNoAction;
    switch (key) {
      case Qt::Key_Left: action = SliderSingleStepSub; break;
      case Qt::Key_Right:
      case Qt::Key_Up: action = SliderSingleStepAdd; break;
      case Qt::Key_Down: action = SliderSingleStepSub; break;
      case Qt::Key_PageUp: action = SliderPageStepAdd; break;
      case Qt::Key_PageDown: action = SliderPageStepSub; break;
      default: break;
    }
    if (action != SliderNoAction) {
      triggerAction(action);
      event->accept();
      return;
    }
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

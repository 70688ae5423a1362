// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scroll bar the keyboard can play: it takes focus by Tab or a click, answers the arrows and
// Page Up/Down with the very actions its arrows and trough give, and shows a focus mark. The
// mouse wheel moves it only while it has focus; otherwise the wheel scrolls the view around it,
// so that scrolling down the track list never changes a setting unnoticed. Up and Page Up
// raise the value a bar stands for, whichever way the bar lies; a bar with a value box opens
// it for typing on a digit, Return or F2.

#include <QScrollBar>

#include <functional>

namespace velk {

class KeyScrollBar : public QScrollBar {
 public:
  enum class Groove { Style, Palette };

  // Groove::Palette fills the groove with the palette's window brush (the sliders' colours):
  // neither built-in style does so on screen.
  KeyScrollBar(Qt::Orientation orientation, Groove groove, QWidget* parent);

  // Where the bar's value can be typed: called with the first character typed on the bar, or
  // with nothing for Return and F2.
  void SetTypeValue(std::function<void(const QString& first)> typeValue) {
    typeValue_ = std::move(typeValue);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  Groove groove_;
  std::function<void(const QString&)> typeValue_;
};

}  // namespace velk

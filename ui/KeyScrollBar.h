// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scroll bar the keyboard can play: it takes focus by Tab or a click, answers the arrows and
// Page Up/Down with the very actions its arrows and trough give, and shows a focus mark. The
// mouse wheel moves it only while it has focus; otherwise the wheel scrolls the view around it,
// so that scrolling down the track list never changes a setting unnoticed.

#include <QScrollBar>

namespace velk {

class KeyScrollBar : public QScrollBar {
 public:
  enum class Groove { Style, Palette };

  // Groove::Palette fills the groove with the palette's window brush (the sliders' colours):
  // neither built-in style does so on screen.
  KeyScrollBar(Qt::Orientation orientation, Groove groove, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  Groove groove_;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Layouts are given in dialog units: 1 horizontal unit = the font's average character width / 4,
// 1 vertical unit = its line height / 8.

#include <QFont>
#include <QRect>

namespace velk {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int X(int units) const { return (units * charWidth_ + 2) / 4; }
  int Y(int units) const { return (units * lineHeight_ + 4) / 8; }
  QRect Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
  }

 private:
  int charWidth_;
  int lineHeight_;
};

}  // namespace velk

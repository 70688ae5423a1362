// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame's table of 19 background brushes, shared by every panel: slot 17 the console and the
// track list, 18 the track panels, 11..16 their track labels by channel, 1, 2 and 5..10 their
// slider bars. Slot 4 is empty.

#include <QBrush>

#include <array>

namespace velk {

class BrushTable {
 public:
  static constexpr int kSlots = 19;
  static constexpr int kConsoleBackground = 17;
  static constexpr int kTrackBackground = 18;

  BrushTable();
  const QBrush& operator[](int slot) const;
  QColor Color(int slot) const { return (*this)[slot].color(); }

 private:
  std::array<QBrush, kSlots> brushes_;
};

}  // namespace velk

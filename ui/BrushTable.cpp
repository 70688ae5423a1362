// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BrushTable.h"

namespace velk {

BrushTable::BrushTable() {
  const QColor colors[kSlots] = {
      Qt::white,          Qt::black,         QColor(192, 192, 192), QColor(128, 128, 128),
      QColor(),           QColor(255, 70, 100), QColor(128, 255, 128), QColor(70, 100, 255),
      QColor(128, 255, 255), QColor(255, 128, 255), QColor(255, 255, 0), QColor(0, 75, 164),
      QColor(54, 125, 96),  QColor(189, 32, 46),  QColor(224, 113, 3),  QColor(131, 135, 2),
      QColor(145, 2, 144),  QColor(98, 196, 157), QColor(245, 206, 161)};
  for (int i = 0; i < kSlots; ++i)
    brushes_[static_cast<size_t>(i)] = i == 4 ? QBrush() : QBrush(colors[i]);
}

const QBrush& BrushTable::operator[](int slot) const {
  static const QBrush none;
  return slot >= 0 && slot < kSlots ? brushes_[static_cast<size_t>(slot)] : none;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DialogUnits.h"

#include <QFontMetrics>

namespace velk {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average over the Latin letters, as dialog layouts have always measured it.
  static const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  charWidth_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  lineHeight_ = metrics.height();
}

}  // namespace velk

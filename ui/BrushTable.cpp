// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BrushTable.h"

#include "draw/ContrastColours.h"

namespace velk {

// text_ is the desktop's text colour, which the dark mapping and TextOn measure against.
BrushTable::BrushTable(const QPalette& palette) : text_(palette.color(QPalette::WindowText)) {
  const QColor colors[kSlots] = {
      Qt::white,          Qt::black,         QColor(192, 192, 192), QColor(128, 128, 128),
      QColor(),           QColor(255, 70, 100), QColor(128, 255, 128), QColor(70, 100, 255),
      QColor(128, 255, 255), QColor(255, 128, 255), QColor(255, 255, 0), QColor(0, 75, 164),
      QColor(54, 125, 96),  QColor(189, 32, 46),  QColor(224, 113, 3),  QColor(131, 135, 2),
      QColor(145, 2, 144),  QColor(98, 196, 157), QColor(245, 206, 161)};
  const bool dark = IsDark(palette);
  for (int i = 0; i < kSlots; ++i) {
    QColor colour = colors[i];
    // On a dark desktop only the slots from kFirstTrackLabel up are darkened; the slots below keep
    // the table's colours.
    if (dark && i >= kFirstTrackLabel) colour = DarkEquivalent(colour, text_);
    // Slot 4 holds an invalid colour and gets a default brush instead, which paints nothing.
    brushes_[static_cast<size_t>(i)] = i == 4 ? QBrush() : QBrush(colour);
  }
}

const QBrush& BrushTable::operator[](int slot) const {
  static const QBrush none;
  // A slot outside 0..18 reads as an empty brush rather than past the array's end.
  return slot >= 0 && slot < kSlots ? brushes_[static_cast<size_t>(slot)] : none;
}

QColor BrushTable::TextOn(int slot) const {
  const QColor background = Color(slot);
  // The desktop's own text wins when it meets the bar; otherwise the better of black and white,
  // with black on a tie.
  if (ContrastRatio(text_, background) >= kMinTextContrast) return text_;
  // An accent that the desktop's text does not read on: black or white, whichever reads better.
  return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
             ? QColor(Qt::black)
             : QColor(Qt::white);
}

QColor BrushTable::DisabledTextOn(int slot) const {
  // The disabled shade is worked out from the slot's colour and the enabled text that TextOn chose
  // for it.
  return velk::DisabledTextOn(Color(slot), TextOn(slot));
}

QPalette BrushTable::PaletteOn(int slot, QPalette palette) const {
  const QBrush& background = (*this)[slot];
  // All three groups get the slot, so the widget keeps it while its window is inactive or it is
  // disabled; disabled texts take the dimmer colour.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor text = group == QPalette::Disabled ? DisabledTextOn(slot) : TextOn(slot);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
      palette.setBrush(group, role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      palette.setColor(group, role, text);
  }
  return palette;
}

QPalette ReadableDisabledText(QPalette palette) {
  // Styles draw a disabled text on any of the three (a menu item on the base colour in some,
  // on the window colour in others): it reads on each.
  for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    // Each text goes through ReadableOn against Window, Button and Base in that order, each step
    // starting from the colour the step before gave.
    QColor colour = palette.color(QPalette::Disabled, text);
    for (QPalette::ColorRole background : {QPalette::Window, QPalette::Button, QPalette::Base})
      colour = ReadableOn(palette.color(QPalette::Disabled, background), colour);
    palette.setColor(QPalette::Disabled, text, colour);
  }
  return palette;
}

}  // namespace velk

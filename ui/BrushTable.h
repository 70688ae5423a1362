// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame's table of 19 background brushes, shared by every panel: slot 17 the console and the
// track list, 18 the track panels, 11..16 their track labels by channel, 1, 2 and 5..10 their
// slider bars. Slot 4 is empty.
//
// The table follows the desktop's palette: its colours are the light desktop's accents; on a dark
// desktop the slots that carry text (11..18) become dark colours of the same hue, so that the
// desktop's light text reads on them. The slider bars carry no text and keep their colours.

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace velk {

class BrushTable {
 public:
  static constexpr int kSlots = 19;
  static constexpr int kFirstTrackLabel = 11;
  static constexpr int kConsoleBackground = 17;
  static constexpr int kTrackBackground = 18;

  explicit BrushTable(const QPalette& palette = QGuiApplication::palette());
  const QBrush& operator[](int slot) const;
  QColor Color(int slot) const { return (*this)[slot].color(); }
  // The text and the disabled text for slot's colour: the palette's own where they read on it
  // at 4.5:1 or better, else the nearest colours that do.
  QColor TextOn(int slot) const;
  QColor DisabledTextOn(int slot) const;
  // palette with slot as its window, button and base colours and text that reads on them, in
  // every colour group: for a widget that paints on slot (a label, a button, a read-only box).
  QPalette PaletteOn(int slot, QPalette palette) const;

 private:
  std::array<QBrush, kSlots> brushes_;
  QColor text_;
};

// The application's palette with disabled texts that read at 4.5:1 or better on their window,
// button and base colours (Qt's own grey on white, as in disabled menu items, reads at 1.9:1).
QPalette ReadableDisabledText(QPalette palette);

}  // namespace velk

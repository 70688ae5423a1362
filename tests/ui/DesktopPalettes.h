// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Desktops to test the window's colours under.

#include <QColor>
#include <QPalette>

namespace velk {

// A dark desktop as qt6ct's "darker" scheme gives it: its colours in QPalette::ColorRole order.
inline QPalette DarkerDesktopPalette() {
  const char* active[] = {"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947",
                          "#ffffff", "#ffffff", "#ffffff", "#3d3d3d", "#222020", "#e7e4e0",
                          "#12608a", "#f9f9f9", "#0986d3", "#a70b06", "#5c5b5a"};
  const char* disabled[] = {"#808080", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947",
                            "#808080", "#ffffff", "#808080", "#3d3d3d", "#222020", "#e7e4e0",
                            "#12608a", "#808080", "#0986d3", "#a70b06", "#5c5b5a"};
  QPalette p;
  for (int role = 0; role < 17; ++role) {
    const auto r = static_cast<QPalette::ColorRole>(role);
    p.setColor(QPalette::Active, r, QColor(active[role]));
    p.setColor(QPalette::Inactive, r, QColor(active[role]));
    p.setColor(QPalette::Disabled, r, QColor(disabled[role]));
  }
  return p;
}

}  // namespace velk

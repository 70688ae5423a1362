// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text that reads on its background whatever the desktop's colours: the contrast of two colours
// as the web's accessibility guidelines measure it, and the colours moved just far enough to
// reach it. The window's accents are made for a light desktop; on a dark one their dark
// equivalents keep the hue.

#include <QColor>
#include <QPalette>

namespace velk {

// What every text and disabled text must reach against its background.
inline constexpr double kMinTextContrast = 4.5;

// Relative luminance, 0 (black) to 1 (white), of the colour's sRGB channels.
double RelativeLuminance(const QColor& colour);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);
// A dark desktop: its window colour is darker than its text.
bool IsDark(const QPalette& palette);

// text, made darker or lighter (whichever way it already leans from background, else the other)
// until it reads at minimum on background; text itself when it already does.
QColor ReadableOn(const QColor& background, const QColor& text,
                  double minimum = kMinTextContrast);
// The same hue as accent, dark enough that text reads on it with a margin.
QColor DarkEquivalent(const QColor& accent, const QColor& text);
// A disabled text on background: halfway from text towards the background, still readable.
QColor DisabledTextOn(const QColor& background, const QColor& text);

}  // namespace velk

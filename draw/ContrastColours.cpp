// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/ContrastColours.h"

#include <algorithm>
#include <cmath>

namespace velk {
namespace {

// A margin over the minimum for colours derived here, so that rounding to 8 bits and the styles'
// own shading never take them below it.
constexpr double kDerivedContrast = 7.0;

QColor WithLightness(const QColor& colour, double lightness) {
  const QColor hsl = colour.toHsl();
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(lightness));
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  auto channel = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = colour.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
         0.0722 * channel(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double x = RelativeLuminance(a);
  const double y = RelativeLuminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

bool IsDark(const QPalette& palette) {
  return RelativeLuminance(palette.color(QPalette::Window)) <
         RelativeLuminance(palette.color(QPalette::WindowText));
}

QColor ReadableOn(const QColor& background, const QColor& text, double minimum) {
  if (ContrastRatio(text, background) >= minimum) return text;
  const bool lighter = RelativeLuminance(text) > RelativeLuminance(background);
  // Lightness is monotonic in luminance for a fixed hue and saturation: step it to the end the
  // text leans towards; if even that end is not enough, the other end.
  for (const bool up : {lighter, !lighter}) {
    const double start = text.toHsl().lightnessF();
    for (int i = 1; i <= 100; ++i) {
      const double lightness = up ? start + (1.0 - start) * i / 100.0 : start * (1.0 - i / 100.0);
      const QColor moved = WithLightness(text, lightness);
      if (ContrastRatio(moved, background) >= minimum) return moved;
    }
  }
  return RelativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor DarkEquivalent(const QColor& accent, const QColor& text) {
  for (double lightness = 0.30; lightness > 0.0; lightness -= 0.01) {
    const QColor dark = WithLightness(accent, lightness);
    if (ContrastRatio(dark, text) >= kDerivedContrast) return dark;
  }
  return QColor(Qt::black);
}

QColor DisabledTextOn(const QColor& background, const QColor& text) {
  const QColor halfway((text.red() + background.red()) / 2, (text.green() + background.green()) / 2,
                       (text.blue() + background.blue()) / 2);
  return ReadableOn(background, halfway);
}

}  // namespace velk

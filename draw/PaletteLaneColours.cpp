// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/PaletteLaneColours.h"

#include <QColor>

#include "draw/ContrastColours.h"

namespace velk {
namespace {

namespace colours = lane_colours;

// What a note, line or mark needs against what it is drawn on to be seen, as graphics rather
// than text.
constexpr double kMarkContrast = 3.0;
// The text on the chord blocks: with a margin, like the other colours derived for a dark desktop.
constexpr double kBlockTextContrast = 7.0;

QColor Rgb(uint32_t rgb) { return QColor::fromRgb(rgb); }
uint32_t Value(const QColor& colour) { return colour.rgb() & 0xFFFFFF; }

// share 0..1 of the way from a to b.
QColor Between(const QColor& a, const QColor& b, double share) {
  auto mix = [share](int x, int y) { return static_cast<int>(x + (y - x) * share + 0.5); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// colour, moved as little as needed to reach minimum on both backgrounds (on two dark ones, the
// lighter binds; a few rounds settle it either way).
QColor ReadableOnBoth(const QColor& a, const QColor& b, QColor colour, double minimum) {
  for (int round = 0; round < 3; ++round)
    colour = ReadableOn(b, ReadableOn(a, colour, minimum), minimum);
  return colour;
}

}  // namespace

LaneColourSet LaneColoursFor(const QPalette& palette) {
  LaneColourSet set;
  const QColor window = palette.color(QPalette::Window);
  if (!IsDark(palette)) {
    set.nowText = Value(ReadableOn(window, Rgb(colours::kText)));
    return set;
  }
  const QColor text = palette.color(QPalette::Text);
  // The lane is a view like a list: the desktop's base colour, darkened where it is too light to
  // carry the light notes.
  QColor background = palette.color(QPalette::Base);
  if (ContrastRatio(background, text) < kBlockTextContrast)
    background = DarkEquivalent(background, text);

  set.background = Value(background);
  set.octaveLine = Value(Between(background, text, 0.12));
  set.barLine = Value(Between(background, text, 0.35));
  set.seedBand = Value(Between(background, Rgb(colours::kSeedBand), 0.12));
  // Each tone class keeps its hue and its place in lightness (chord tones darker than the other
  // notes of the scale), lightened only as far as the ground needs.
  set.chordTone = Value(ReadableOn(background, Rgb(colours::kChordTone), kMarkContrast));
  set.scaleTone = Value(ReadableOn(background, Rgb(colours::kScaleTone), kMarkContrast));
  set.other = Value(ReadableOn(background, Rgb(colours::kOther), kMarkContrast));
  // A light outline sets chord tones apart, as the dark one does on a light ground.
  set.chordOutline =
      Value(ReadableOn(background, Rgb(colours::kChordOutline), kBlockTextContrast));
  set.seedHatch = Value(ReadableOn(background, Rgb(colours::kSeedHatch), kBlockTextContrast));

  const QColor segmentA = DarkEquivalent(Rgb(colours::kSegmentA), text);
  const QColor segmentB = DarkEquivalent(Rgb(colours::kSegmentB), text);
  set.segmentA = Value(segmentA);
  set.segmentB = Value(segmentB);
  set.text = Value(ReadableOnBoth(segmentA, segmentB, text, kBlockTextContrast));
  set.segmentLine =
      Value(ReadableOnBoth(segmentA, segmentB, Rgb(colours::kSegmentLine), kMarkContrast));
  set.now = Value(ReadableOnBoth(segmentA, segmentB, Rgb(colours::kNow), kMarkContrast));
  set.nowText = Value(ReadableOn(window, palette.color(QPalette::WindowText)));
  return set;
}

}  // namespace velk

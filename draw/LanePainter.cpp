// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/LanePainter.h"

#include <QBrush>
#include <QColor>
#include <QPainter>

#include <algorithm>

#include "composition/NoteLane.h"
#include "draw/LaneColours.h"

namespace velk {
namespace {

namespace colours = lane_colours;

QColor Rgb(uint32_t rgb) { return QColor::fromRgb(rgb); }

QColor ToneColour(ToneClass tone) {
  switch (tone) {
    case ToneClass::kChordTone: return Rgb(colours::kChordTone);
    case ToneClass::kScaleTone: return Rgb(colours::kScaleTone);
    case ToneClass::kOther: break;
  }
  return Rgb(colours::kOther);
}

// colour mixed over the lane's background by share 0..1. Every fill stays opaque, which the
// raster engine paints far faster than a blend, and the background under a note is always the
// lane's own.
QColor Mixed(QColor colour, double share) {
  const QColor back = Rgb(colours::kBackground);
  auto mix = [share](int a, int b) { return static_cast<int>(b + (a - b) * share + 0.5); };
  return QColor(mix(colour.red(), back.red()), mix(colour.green(), back.green()),
                mix(colour.blue(), back.blue()));
}

// How much of its colour a note of this velocity shows; a muted track's notes show less still.
double Shade(int velocity, bool muted) {
  const double shade = colours::kQuietestShade +
                       (1 - colours::kQuietestShade) * std::clamp(velocity, 0, 127) / 127.0;
  return muted ? shade * colours::kMutedShare : shade;
}

}  // namespace

PitchRows LanePitchRows(const LaneSnapshot& lane, const LanePaintOptions& options) {
  int low = std::min(lane.info.lowPitch, lane.info.highPitch);
  int high = std::max(lane.info.lowPitch, lane.info.highPitch);
  if (options.fitPitchToNotes && !lane.notes.empty()) {
    low = 127;
    high = 0;
    for (const LaneNote& n : lane.notes) {
      low = std::min(low, n.pitch);
      high = std::max(high, n.pitch);
    }
    low -= 2;
    high += 2;
  } else {
    // Seed notes may lie outside the range the generator folds into.
    for (const LaneNote& n : lane.notes) {
      low = std::min(low, n.pitch);
      high = std::max(high, n.pitch);
    }
  }
  if (high - low < 11) {  // at least an octave, centred on what there is
    const int extra = 11 - (high - low);
    low -= extra / 2;
    high += extra - extra / 2;
  }
  return {std::clamp(low, 0, 127), std::clamp(high, 0, 127)};
}

void PaintLane(QPainter& painter, const QRectF& rect, const LaneSnapshot& lane,
               const LanePaintOptions& options) {
  if (rect.width() < 1 || rect.height() < 1) return;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect, Rgb(colours::kBackground));
  const bool muted = lane.info.muted;

  const PitchRows rows = LanePitchRows(lane, options);
  const double rowHeight = rect.height() / (rows.high - rows.low + 1);
  const double span = static_cast<double>(std::max<int64_t>(lane.span, 1));
  const double pxPerTick = rect.width() / span;
  // Everything is kept inside rect by hand: a clip region would cost more than the drawing.
  auto x = [&](int64_t tick) {
    return std::max(rect.right() - static_cast<double>(lane.now - tick) * pxPerTick, rect.left());
  };
  auto rowTop = [&](int pitch) { return rect.bottom() - (pitch - rows.low + 1) * rowHeight; };

  // Where the seed was replayed, a band under the notes: at any size it shows where the
  // generator took over.
  int64_t seedStart = -1, seedEnd = -1;
  for (const LaneNote& n : lane.notes) {
    if (!n.seedReplay) continue;
    if (seedStart < 0) seedStart = n.start;
    seedEnd = n.end();
  }
  if (seedStart >= 0)
    painter.fillRect(QRectF(QPointF(x(seedStart), rect.top()), QPointF(x(seedEnd), rect.bottom())),
                     Rgb(colours::kSeedBand));

  for (int pitch = (rows.low + 11) / 12 * 12; pitch <= rows.high; pitch += 12) {
    const double y = rowTop(pitch) + rowHeight;
    painter.fillRect(QRectF(rect.left(), y - 0.5, rect.width(), 1), Rgb(colours::kOctaveLine));
  }
  for (int64_t line : lane.barLines)
    painter.fillRect(QRectF(std::min(x(line), rect.right() - 1), rect.top(), 1, rect.height()),
                     Rgb(colours::kBarLine));

  // Bars are at least 2 pixels in each direction, so that a 0-tick note still shows.
  const double barHeight = std::max(rowHeight - (rowHeight >= 4 ? 1 : 0), 2.0);
  const bool outline = barHeight >= 5;
  const QBrush hatch(Mixed(Rgb(colours::kSeedHatch), muted ? colours::kMutedShare : 1),
                     Qt::BDiagPattern);
  const QColor outlineColour = Mixed(Rgb(colours::kChordOutline), muted ? colours::kMutedShare : 1);
  for (const LaneNote& n : lane.notes) {
    const double left = std::min(x(n.start), rect.right() - 2);
    const double right = std::min(std::max(x(n.end()), left + 2), rect.right());
    const double width = right - left;
    const QRectF bar(left, rowTop(n.pitch) + (rowHeight - barHeight) / 2, width, barHeight);
    const QColor fill = Mixed(ToneColour(n.tone), Shade(n.velocity, muted));
    if (n.tone == ToneClass::kChordTone && outline && width >= 4) {
      // Two opaque fills rather than a stroked rectangle: the raster engine's fastest path.
      painter.fillRect(bar, outlineColour);
      painter.fillRect(bar.adjusted(1, 1, -1, -1), fill);
    } else {
      painter.fillRect(bar, fill);
    }
    if (n.seedReplay && barHeight >= 4) painter.fillRect(bar, hatch);
  }
  painter.restore();
}

}  // namespace velk

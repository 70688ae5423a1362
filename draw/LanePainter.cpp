// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/LanePainter.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "composition/NoteLane.h"
#include "draw/LaneColours.h"

namespace velk {
namespace {

namespace colours = lane_colours;

QColor Rgb(uint32_t rgb) { return QColor::fromRgb(rgb); }

uint32_t ToneColour(const LaneColourSet& set, ToneClass tone) {
  switch (tone) {
    case ToneClass::kChordTone: return set.chordTone;
    case ToneClass::kScaleTone: return set.scaleTone;
    case ToneClass::kOther: break;
  }
  return set.other;
}

// How much of its colour a note of this velocity shows; a muted track's notes show less still.
double Shade(int velocity, bool muted) {
  const double shade = colours::kQuietestShade +
                       (1 - colours::kQuietestShade) * std::clamp(velocity, 0, 127) / 127.0;
  return muted ? shade * colours::kMutedShare : shade;
}

double PixelsPerTick(int64_t span, double width) {
  return width / static_cast<double>(std::max<int64_t>(span, 1));
}

}  // namespace

int64_t LaneNowPixel(int64_t now, int64_t span, double width) {
  return std::llround(static_cast<double>(now) * PixelsPerTick(span, width));
}

PitchRows LanePitchRows(const LaneInfo& info, const LaneNoteSummary& notes,
                        const LanePaintOptions& options) {
  int low = std::min(info.lowPitch, info.highPitch);
  int high = std::max(info.lowPitch, info.highPitch);
  if (options.fitPitchToNotes && notes.any) {
    low = notes.lowPitch - 2;
    high = notes.highPitch + 2;
  } else if (notes.any) {
    // Seed notes may lie outside the range the generator folds into.
    low = std::min(low, notes.lowPitch);
    high = std::max(high, notes.highPitch);
  }
  if (high - low < 11) {  // at least an octave, centred on what there is
    const int extra = 11 - (high - low);
    low -= extra / 2;
    high += extra - extra / 2;
  }
  return {std::clamp(low, 0, 127), std::clamp(high, 0, 127)};
}

PitchRows LanePitchRows(const LaneSnapshot& lane, const LanePaintOptions& options) {
  LaneNoteSummary notes;
  for (const LaneNote& n : lane.notes) notes.Add(n);
  return LanePitchRows(lane.info, notes, options);
}

LaneNotePainter::LaneNotePainter(QPainter& painter, const QRectF& rect, const LaneSnapshot& lane,
                                 const LaneNoteSummary& notes, const LanePaintOptions& options)
    : painter_(painter),
      rect_(rect),
      colours_(options.colours),
      visible_(rect.width() >= 1 && rect.height() >= 1),
      muted_(lane.info.muted),
      now_(lane.now),
      wholePixels_(options.scrollsByWholePixels),
      only_(options.only),
      rows_(LanePitchRows(lane.info, notes, options)) {
  if (!visible_) return;
  painter_.fillRect(rect_, Rgb(colours_.background));
  rowHeight_ = rect_.height() / (rows_.high - rows_.low + 1);
  pxPerTick_ = PixelsPerTick(lane.span, rect_.width());
  nowPixel_ = static_cast<double>(LaneNowPixel(now_, lane.span, rect_.width()));

  // Where the seed was replayed, a band under the notes: at any size it shows where the
  // generator took over.
  if (notes.seedStart >= 0)
    painter_.fillRect(
        QRectF(QPointF(X(notes.seedStart), rect_.top()), QPointF(X(notes.seedEnd), rect_.bottom())),
        Rgb(colours_.seedBand));

  for (int pitch = (rows_.low + 11) / 12 * 12; pitch <= rows_.high; pitch += 12) {
    const double y = RowTop(pitch) + rowHeight_;
    painter_.fillRect(QRectF(rect_.left(), y - 0.5, rect_.width(), 1), Rgb(colours_.octaveLine));
  }
  for (int64_t line : lane.barLines)
    painter_.fillRect(QRectF(std::min(X(line), rect_.right() - 1), rect_.top(), 1, rect_.height()),
                      Rgb(colours_.barLine));

  // Bars are at least 2 pixels in each direction, so that a 0-tick note still shows.
  barHeight_ = std::max(rowHeight_ - (rowHeight_ >= 4 ? 1 : 0), 2.0);
  outline_ = barHeight_ >= 5;
  hatch_ = QBrush(Mixed(colours_.seedHatch, muted_ ? colours::kMutedShare : 1),
                  Qt::BDiagPattern);
  // The hatching's pattern is laid from tick 0's place, so that it scrolls with the notes.
  if (wholePixels_) hatch_.setTransform(QTransform::fromTranslate(rect_.right() - nowPixel_, 0));
  outlineColour_ = Mixed(colours_.chordOutline, muted_ ? colours::kMutedShare : 1);
}

// rgb mixed over the lane's background by share 0..1. Every fill stays opaque, which the raster
// engine paints far faster than a blend, and the background under a note is always the lane's own.
QColor LaneNotePainter::Mixed(uint32_t rgb, double share) const {
  const QColor colour = Rgb(rgb);
  const QColor back = Rgb(colours_.background);
  auto mix = [share](int a, int b) { return static_cast<int>(b + (a - b) * share + 0.5); };
  return QColor(mix(colour.red(), back.red()), mix(colour.green(), back.green()),
                mix(colour.blue(), back.blue()));
}

// Everything is kept inside the lane by hand: a clip region would cost more than the drawing.
double LaneNotePainter::X(int64_t tick) const {
  // On the whole-pixel grid a tick's place is its own product less a whole number, which double
  // arithmetic gives exactly: moved by whole pixels, a picture matches one painted afresh.
  const double x = wholePixels_
                       ? static_cast<double>(tick) * pxPerTick_ - nowPixel_ + rect_.right()
                       : rect_.right() - static_cast<double>(now_ - tick) * pxPerTick_;
  return std::max(x, rect_.left());
}

double LaneNotePainter::RowTop(int pitch) const {
  return rect_.bottom() - (pitch - rows_.low + 1) * rowHeight_;
}

void LaneNotePainter::Paint(const LaneNote& n) {
  if (!visible_) return;
  const double left = std::min(X(n.start), rect_.right() - 2);
  const double right = std::min(std::max(X(n.end()), left + 2), rect_.right());
  const double width = right - left;
  const QRectF bar(left, RowTop(n.pitch) + (rowHeight_ - barHeight_) / 2, width, barHeight_);
  if (only_.isValid() && !only_.intersects(bar.adjusted(-1, -1, 1, 1))) return;
  const QColor fill = Mixed(ToneColour(colours_, n.tone), Shade(n.velocity, muted_));
  if (n.tone == ToneClass::kChordTone && outline_ && width >= 4) {
    // Two opaque fills rather than a stroked rectangle: the raster engine's fastest path.
    painter_.fillRect(bar, outlineColour_);
    painter_.fillRect(bar.adjusted(1, 1, -1, -1), fill);
  } else {
    painter_.fillRect(bar, fill);
  }
  if (n.seedReplay && barHeight_ >= 4) painter_.fillRect(bar, hatch_);
}

void PaintLane(QPainter& painter, const QRectF& rect, const LaneSnapshot& lane,
               const LanePaintOptions& options) {
  if (rect.width() < 1 || rect.height() < 1) return;
  LaneNoteSummary notes;
  for (const LaneNote& n : lane.notes) notes.Add(n);
  painter.save();
  painter.setPen(Qt::NoPen);
  LaneNotePainter paint(painter, rect, lane, notes, options);
  for (const LaneNote& n : lane.notes) paint.Paint(n);
  painter.restore();
}

}  // namespace velk

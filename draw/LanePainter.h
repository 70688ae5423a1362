// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints one track's lane: pitch upward, time from left to right with the tick sounding now at
// the right edge, one bar a note (its length the duration, its shade the velocity, its colour the
// tone class), the track's own bar lines, seed replay hatched, a muted track dimmed. The window's
// lane views and velk-render's picture both paint with it.
//
// Thread: whichever thread owns the painter; the snapshot is a plain value.

#include <QBrush>
#include <QColor>
#include <QRectF>

#include <cstdint>

#include "draw/LaneColours.h"
#include "draw/LaneNoteSummary.h"

class QPainter;

namespace velk {

struct LaneSnapshot;

struct LanePaintOptions {
  // false: the track's pitch range (steady while it plays); true: the notes' own range with a
  // little room, for a still picture of a whole render.
  bool fitPitchToNotes = false;
  // true: every tick keeps its place to the pixel as now moves on, now itself rounded to a whole
  // pixel (the seed's hatching moves with it), so that a view may scroll what it painted by whole
  // pixels and paint only the newest strip, and get what a full repaint gives.
  bool scrollsByWholePixels = false;
  // When valid, only these pixels are wanted (the caller clips to them): notes wholly outside
  // them are passed over, so that painting a strip costs the strip's notes, not the lane's.
  QRectF only{};
  // The light set unless the caller's desktop asks for another (draw/PaletteLaneColours.h).
  LaneColourSet colours = kLightLaneColours;
};

// Where now lies in a lane of width pixels showing span ticks, on the whole-pixel grid that
// scrollsByWholePixels paints on: a view that scrolls moves its picture by the difference.
int64_t LaneNowPixel(int64_t now, int64_t span, double width);

void PaintLane(QPainter& painter, const QRectF& rect, const LaneSnapshot& lane,
               const LanePaintOptions& options = {});

// The pitch rows a lane shows, low..high inclusive, at least an octave.
struct PitchRows {
  int low = 0;
  int high = 0;
};
PitchRows LanePitchRows(const LaneSnapshot& lane, const LanePaintOptions& options);
PitchRows LanePitchRows(const LaneInfo& info, const LaneNoteSummary& notes,
                        const LanePaintOptions& options);

// PaintLane in two steps: the lane's ground (background, seed band, octave and bar lines) when
// made, then each note as it is given, in the lane's order. It only fills: the painter's state
// is the caller's.
class LaneNotePainter {
 public:
  // lane's notes are not painted; notes sums up those that will be.
  LaneNotePainter(QPainter& painter, const QRectF& rect, const LaneSnapshot& lane,
                  const LaneNoteSummary& notes, const LanePaintOptions& options);
  void Paint(const LaneNote& note);

 private:
  double X(int64_t tick) const;
  double RowTop(int pitch) const;

  QColor Mixed(uint32_t rgb, double share) const;

  QPainter& painter_;
  QRectF rect_;
  LaneColourSet colours_;
  bool visible_;
  bool muted_;
  int64_t now_;
  bool wholePixels_;
  double nowPixel_ = 0;  // with wholePixels_, now on the whole-pixel grid
  QRectF only_;
  PitchRows rows_;
  double rowHeight_ = 1, pxPerTick_ = 1, barHeight_ = 2;
  bool outline_ = false;
  QBrush hatch_;
  QColor outlineColour_;
};

}  // namespace velk

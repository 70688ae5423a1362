// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints one track's lane: pitch upward, time from left to right with the tick sounding now at
// the right edge, one bar a note (its length the duration, its shade the velocity, its colour the
// tone class), the track's own bar lines, seed replay hatched, a muted track dimmed. The window's
// lane views and velk-render's picture both paint with it.
//
// Thread: whichever thread owns the painter; the snapshot is a plain value.

#include <QRectF>

class QPainter;

namespace velk {

struct LaneSnapshot;

struct LanePaintOptions {
  // false: the track's pitch range (steady while it plays); true: the notes' own range with a
  // little room, for a still picture of a whole render.
  bool fitPitchToNotes = false;
};

void PaintLane(QPainter& painter, const QRectF& rect, const LaneSnapshot& lane,
               const LanePaintOptions& options = {});

// The pitch rows a lane shows, low..high inclusive, at least an octave.
struct PitchRows {
  int low = 0;
  int high = 0;
};
PitchRows LanePitchRows(const LaneSnapshot& lane, const LanePaintOptions& options);

}  // namespace velk

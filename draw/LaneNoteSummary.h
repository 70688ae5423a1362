// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a lane's notes decide of its painting besides their own bars: the pitch rows and where the
// seed was replayed. Summed up before the notes are painted, it lets them be painted one at a
// time as they come, none kept. Qt-free, for velk-render's picture.
//
// Thread: a plain value.

#include <algorithm>
#include <cstdint>

#include "composition/LaneNote.h"

namespace velk {

struct LaneNoteSummary {
  int lowPitch = 127, highPitch = 0;  // of the notes, when there are any
  bool any = false;
  int64_t seedStart = -1, seedEnd = -1;  // the first seed note's start, the last one's end

  // Notes in the lane's order.
  void Add(const LaneNote& note) {
    lowPitch = std::min(lowPitch, note.pitch);
    highPitch = std::max(highPitch, note.pitch);
    any = true;
    if (!note.seedReplay) return;
    if (seedStart < 0) seedStart = note.start;
    seedEnd = note.end();
  }
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/LaneScroll.h"

#include <algorithm>
#include <utility>

#include "composition/NoteLane.h"
#include "draw/LanePainter.h"

namespace velk {
namespace {

LaneNoteSummary Summary(const LaneSnapshot& lane) {
  LaneNoteSummary notes;
  for (const LaneNote& n : lane.notes) notes.Add(n);
  return notes;
}

// The seed band's ticks within [from, to], or an empty pair when it shows nowhere there.
std::pair<int64_t, int64_t> SeedBandWithin(const LaneNoteSummary& notes, int64_t from, int64_t to) {
  if (notes.seedStart < 0) return {0, 0};
  const int64_t start = std::max(notes.seedStart, from);
  const int64_t end = std::min(notes.seedEnd, to);
  if (start >= end) return {0, 0};
  return {start, end};
}

}  // namespace

std::optional<int64_t> LaneScrollPixels(const LaneSnapshot& shown, const LaneSnapshot& next,
                                        double width) {
  if (shown.info != next.info || shown.span != next.span || next.now < shown.now) return {};
  const int64_t pixels = LaneNowPixel(next.now, next.span, width) -
                         LaneNowPixel(shown.now, shown.span, width);
  if (pixels + 2 * kLaneEdgeMargin >= width) return {};

  const LaneNoteSummary before = Summary(shown);
  const LaneNoteSummary after = Summary(next);
  const PitchRows rowsBefore = LanePitchRows(shown.info, before, {});
  const PitchRows rowsAfter = LanePitchRows(next.info, after, {});
  if (rowsBefore.low != rowsAfter.low || rowsBefore.high != rowsAfter.high) return {};

  // What stays in view of the old picture: from next's left edge to shown's now.
  const int64_t left = next.now - next.span;
  if (SeedBandWithin(before, left, shown.now) != SeedBandWithin(after, left, shown.now)) return {};

  // The notes still in view must be the same, in the same order; the ones added start where the
  // strip is painted.
  size_t i = 0;
  for (const LaneNote& old : shown.notes) {
    if (old.end() < left) continue;
    if (i == next.notes.size() || next.notes[i] != old) return {};
    ++i;
  }
  for (; i < next.notes.size(); ++i)
    if (next.notes[i].start < shown.now) return {};
  return pixels;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metric measures a track derives from its seed: the bar and the unit that generated
// durations are fitted to. A seed of power-of-two durations (a 0-tick note, "C3 D3 E6" or a total
// of 8192 ticks are not) is used as it stands; for any other seed the grid is the nearest one on
// which the duration and pitch choices are defined, so that such seeds still play.

#include <cstdint>

#include "engine/NoteList.h"

namespace velk {

// The longest bar a seed can give.
inline constexpr int32_t kMaxBarTicks = 8192;

struct MetricGrid {
  int32_t barTicks = 0;   // bar measure from the seed's total: a power of two up to 8192, or 0
  int32_t unitTicks = 0;  // the seed's shortest duration, at most 1000
  // What the metric choices use: unit a power of two dividing both the bar and the seed's total,
  // bar = unit * 2^levels. Equal to the two above for seeds that already meet those conditions.
  int32_t bar = 1;
  int32_t unit = 1;
  int32_t levels = 0;
};

MetricGrid MeasureSeed(const CNoteList& seed);

// Bar measure of a total duration: the highest set bit among bits 0..12 (0 when none is set),
// doubled when the total exceeds it by more than half.
int32_t BarMeasure(int64_t total);

// Metric strength of tick position p >= 0 on the grid (unit a power of two): how many times
// p / unit can be halved, capped at levels (a bar line). Positions off the unit grid are weak (0).
inline int32_t Strength(int64_t p, int32_t unit, int32_t levels) {
  if (p == 0) return levels;
  const int32_t halvings = __builtin_ctzll(static_cast<uint64_t>(p)) - __builtin_ctz(static_cast<uint32_t>(unit));
  return halvings < 0 ? 0 : halvings < levels ? halvings : levels;
}

// Place of tick t >= 0 within its bar (bar a power of two).
inline int32_t PlaceInBar(int32_t t, int32_t bar) { return t & (bar - 1); }

}  // namespace velk

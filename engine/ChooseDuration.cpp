// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a raw duration to the metric grid: a whole number of units whose end is drawn toward a
// strong place of the bar, how strong being drawn within the limit the meter bias sets.
#include "common/Random.h"
#include "engine/TrackGenerator.h"
#include "engine/MetricGrid.h"
#include "engine/Whole.h"

namespace velk {
namespace {

struct DirectionResult {
  int32_t best = -1;
  int64_t end = 0;
};

// Candidates e - i*unit (sign -1) or e + i*unit (sign +1) for i in 0..count-1.
DirectionResult SearchDirection(int64_t e, int64_t count, int sign, int32_t unit, int32_t levels,
                                int32_t target) {
  DirectionResult r{-1, e};
  if (count <= 0) return r;
  if ((e & (unit - 1)) != 0) return {0, e};  // off the grid every position is weak; e comes first
  const int64_t farthest = e + sign * (count - 1) * unit;
  // The nearest position of strength >= j in this direction is the nearest multiple of unit*2^j.
  auto nearest = [&](int32_t j) {
    const int64_t g = static_cast<int64_t>(unit) << j;
    const int64_t rem = e & (g - 1);
    return sign < 0 ? e - rem : e + (rem == 0 ? 0 : g - rem);
  };
  auto reachable = [&](int64_t p) { return sign < 0 ? p >= farthest : p <= farthest; };
  int64_t p = nearest(target);
  if (reachable(p)) return {Strength(p, unit, levels), p};
  // The target is out of reach: the nearest of the strongest positions within reach wins.
  for (int32_t j = target - 1; j >= 0; --j) {
    p = nearest(j);
    if (reachable(p)) return {j, p};
  }
  return r;  // unreachable: j = 0 always finds e
}

}  // namespace

MetricEnds SearchMetricEnds(int64_t e, int64_t rem, int64_t steps, int32_t unit, int32_t levels,
                            int32_t target) {
  // Downward only positions above the note's start count; there are (e - rem) / unit of them.
  int64_t downCount = (e - rem) / unit;
  if (downCount > steps) downCount = steps;
  DirectionResult down = SearchDirection(e, downCount, -1, unit, levels, target);
  DirectionResult up = SearchDirection(e, steps, +1, unit, levels, target);
  return {down.best, static_cast<int32_t>(down.end), up.best, static_cast<int32_t>(up.end)};
}

int32_t CTrackGenerator::ChooseDuration(float x) {
  const int32_t B = grid_.bar, U = grid_.unit, k = grid_.levels;
  const int32_t rem = PlaceInBar(time, B);

  // Raw durations are capped before fitting at the longest note a seed may hold, so that the end
  // of a note stays inside 32 bits wherever its start is (see kMaxTime). Any duration a melody can
  // ask for is fitted as it stands; only runaway settings, whose raw values grow without limit,
  // meet the cap. NaN counts as short.
  constexpr float kCap = static_cast<float>(kMaxDurationTicks);
  if (x > kCap) x = kCap;
  int32_t q;
  if (!(static_cast<float>(U) <= x))
    q = U;
  else
    q = U * ToWhole(static_cast<float>(x / static_cast<float>(U)));

  const int32_t e = rem + q;

  int32_t L;
  const int r = Random();
  if (meterBias < 0.5f) {
    const int32_t h = ToWhole(2.0f * meterBias * static_cast<float>(k));
    const int32_t n = h + 1;
    int32_t pick = n > 0 ? static_cast<int32_t>(static_cast<int64_t>(r) * n / kRandomMax) : 0;
    if (pick >= n) pick = n - 1;
    L = pick;
  } else {
    L = k;
  }
  // A negative bias cannot ask for less than the weakest position, nor any bias for more than a
  // bar line.
  if (L < 0) L = 0;
  if (L > k) L = k;

  const MetricEnds ends = SearchMetricEnds(e, rem, q / 2, U, k, L);
  lastStepWork_ += 2 * (k + 1);

  int32_t end;
  if (ends.bestDown > ends.bestUp)
    end = ends.endDown;
  else if (ends.bestUp > ends.bestDown)
    end = ends.endUp;
  else
    end = (Random() * 2 / kRandomMax) == 0 ? ends.endDown : ends.endUp;

  return end > rem ? end - rem : U;
}

}  // namespace velk

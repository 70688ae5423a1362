// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MetricGrid.h"

#include <algorithm>

namespace velk {
namespace {

bool IsPowerOfTwo(int64_t x) { return x > 0 && (x & (x - 1)) == 0; }

int32_t PowerOfTwoAtOrBelow(int64_t x) {
  int32_t p = 1;
  while (static_cast<int64_t>(p) * 2 <= x) p *= 2;
  return p;
}

constexpr int32_t kUnitSearchStart = 1000;
constexpr int32_t kBarOfSilentSeed = 16;  // a 4/4 bar at four ticks a quarter note

}  // namespace

int32_t BarMeasure(int64_t total) {
  int32_t b = 4096;
  while (b > 0 && (total & b) == 0) b /= 2;
  if (total > b + b / 2) b *= 2;
  return b;
}

MetricGrid MeasureSeed(const CNoteList& seed) {
  MetricGrid g;
  int64_t total = 0;
  int32_t shortest = kUnitSearchStart;
  int32_t shortestPositive = 0;
  for (int i = 0; i < seed.count(); ++i) {
    int32_t d = seed[i].duration;
    total += d;
    shortest = std::min(shortest, d);
    if (d > 0) shortestPositive = shortestPositive ? std::min(shortestPositive, d) : d;
  }
  g.barTicks = BarMeasure(total);
  g.unitTicks = seed.count() > 0 ? shortest : 0;

  bool regular = g.barTicks > 0 && IsPowerOfTwo(g.unitTicks) && g.barTicks >= g.unitTicks &&
                 total % g.unitTicks == 0;
  if (regular) {
    g.bar = g.barTicks;
    g.unit = g.unitTicks;
  } else {
    // The largest power of two no longer than the shortest sounding note that divides the
    // total, so that every generated note still starts on the grid.
    int32_t unit = PowerOfTwoAtOrBelow(std::clamp(shortestPositive, 1, kUnitSearchStart));
    while (unit > 1 && total % unit != 0) unit /= 2;
    int32_t bar = g.barTicks;
    if (bar == 0) bar = total > 0 ? PowerOfTwoAtOrBelow(std::min<int64_t>(total, kMaxBarTicks))
                                  : kBarOfSilentSeed;
    g.unit = unit;
    g.bar = std::max(bar, unit);
  }
  g.levels = __builtin_ctz(static_cast<uint32_t>(g.bar)) - __builtin_ctz(static_cast<uint32_t>(g.unit));
  return g;
}

}  // namespace velk

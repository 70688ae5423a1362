// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/HarmonyTimeline.h"

#include <algorithm>

#include "composition/ChordNames.h"
#include "harmony/HarmonyTable.h"

namespace velk {

HarmonyTimeline::HarmonyTimeline() : HarmonyTimeline(HarmonyTable{}) {}

// Segments are laid end to end, each starting where the previous one ended: durations 32 and 32
// give starts 0 and 32.
HarmonyTimeline::HarmonyTimeline(const HarmonyTable& table) {
  int32_t start = 0;
  for (int i = 0; i < table.count(); ++i) {
    const HarmonyEntry& entry = table.entry(i);
    segments_.push_back(
        {start, entry.duration, entry.key, ChordName(entry), std::string(KeyName(entry.key))});
    start += entry.duration;
  }
  cycleTicks_ = table.totalTicks();
}

HarmonyPosition HarmonyTimeline::At(int64_t tick) const {
  HarmonyPosition position;
  tick = std::max<int64_t>(tick, 0);
  // With a zero cycle, the default position is returned: index 0 and next -1.
  if (cycleTicks_ <= 0) return position;  // one entry, in force for ever

  // For a 64-tick cycle and tick 100, cycleStart is 64 and inCycle is 36.
  const int64_t cycleStart = tick - tick % cycleTicks_;
  const int32_t inCycle = static_cast<int32_t>(tick % cycleTicks_);
  // The last segment that starts at or before inCycle; every length is at least 1.
  const auto after =
      std::upper_bound(segments_.begin(), segments_.end(), inCycle,
                       [](int32_t t, const HarmonySegment& s) { return t < s.start; });
  // upper_bound finds the first segment starting after inCycle, and the segment before it is the
  // one in force. With starts 0 and 32 and inCycle 36, this gives index 1. Because the first
  // segment starts at 0, the index is never below 0.
  position.index = static_cast<int>(after - segments_.begin()) - 1;
  position.start = cycleStart + segment(position.index).start;
  // After the last segment this wraps to 0, and nextStart then falls at the start of the next
  // cycle.
  position.next = (position.index + 1) % static_cast<int>(segments_.size());
  position.nextStart = position.start + segment(position.index).length;
  return position;
}

}  // namespace velk

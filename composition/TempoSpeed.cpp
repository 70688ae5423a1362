// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/TempoSpeed.h"

#include <algorithm>
#include <cstdlib>

#include "common/CompositionLimits.h"

namespace velk {

int TempoOfSpeed(int32_t speed) {
  if (speed <= 0) speed = kDefaultSpeed;
  // Rounded in integers: (2 * 15000 / speed + 1) / 2.
  return (2 * kTempoToSpeed / speed + 1) / 2;
}

int32_t SpeedOfTempo(int tempo) {
  tempo = std::clamp(tempo, kMinTempo, kMaxTempo);
  // The speed a tempo always became, kept where it plays that tempo, so that such files stay
  // byte for byte as they were.
  const int32_t faster = kTempoToSpeed / tempo;
  if (TempoOfSpeed(faster) == tempo) return faster;
  const int32_t slower = faster + 1;
  if (TempoOfSpeed(faster) > kMaxTempo) return slower;
  // Nearer in tempo: |15000 / s - tempo| compared as |15000 - tempo * s| / s, in integers.
  const int64_t offFaster = std::llabs(int64_t{kTempoToSpeed} - int64_t{tempo} * faster) * slower;
  const int64_t offSlower = std::llabs(int64_t{kTempoToSpeed} - int64_t{tempo} * slower) * faster;
  return offFaster <= offSlower ? faster : slower;
}

int TempoStep(int current, int wanted) {
  if (wanted == current) return current;
  const int nearest = TempoOfSpeed(SpeedOfTempo(wanted));
  const int way = wanted > current ? 1 : -1;
  if ((nearest - current) * way > 0) return nearest;
  // A faster tempo is a shorter tick.
  for (int32_t speed = SpeedOfTempo(current) - way; speed >= kFastestSpeed && speed <= kSlowestSpeed;
       speed -= way) {
    const int tempo = TempoOfSpeed(speed);
    if (tempo < kMinTempo || tempo > kMaxTempo) break;
    if ((tempo - current) * way > 0) return tempo;
  }
  return current;
}

}  // namespace velk

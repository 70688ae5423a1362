// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A MIDI message at its tick on a play's timeline, as the blocks laid end to end give it.

#include <cstdint>

namespace velk {

struct TimedMessage {
  int64_t tick;  // VELK ticks from the start
  uint8_t status, data1, data2;
  bool operator==(const TimedMessage&) const = default;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace velk {

// One note: five signed 32-bit integers, in this order.
struct CNote {
  int32_t pitch = 0;     // MIDI note number, 12 * octave + semitone (C of octave 5 is 60)
  int32_t duration = 0;  // ticks
  int32_t velocity = 0;
  int32_t channel = 0;   // written by the event builder; the engine leaves it 0
  int32_t start = 0;     // ticks since the track was prepared; 0 in parsed or copied records

  friend bool operator==(const CNote&, const CNote&) = default;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A note as a track's lane shows it: when it sounded, how long, how high and loud, whether it was
// the seed being replayed, and how its pitch stands against the harmony in force at its start.
// Plain values; no sharing rules of their own.

#include <cstdint>

namespace velk {

struct CNote;
struct HarmonyEntry;
class HarmonyTable;

enum class ToneClass : uint8_t {
  kChordTone,  // a chord tone of the entry in force at the note's start
  kScaleTone,  // in the entry's scale, not in its chord
  kOther,      // neither: a passing or out-of-key note
};

struct LaneNote {
  int32_t start = 0;     // ticks since the track was prepared, the transport's clock
  int32_t duration = 0;  // ticks
  int32_t pitch = 0;     // MIDI note number as sent, 0..127
  int32_t velocity = 0;  // as sent, 0..127: a muted track's notes carry 0
  bool seedReplay = false;
  ToneClass tone = ToneClass::kOther;

  int64_t end() const { return int64_t{start} + duration; }
  friend bool operator==(const LaneNote&, const LaneNote&) = default;
};

// What a lane needs of its track besides the notes.
struct LaneInfo {
  int32_t barTicks = 0;  // the generator's metric bar; 0: no bar lines
  int32_t lowPitch = 0;  // the track's pitch range
  int32_t highPitch = 127;
  bool muted = false;

  friend bool operator==(const LaneInfo&, const LaneInfo&) = default;
};

ToneClass ClassifyTone(const HarmonyEntry& entry, int32_t pitch);

// The lane's record of a note the transport fetched: classified against the entry the table has
// in force at the note's start. Velocities outside MIDI's range are limited to it.
LaneNote MakeLaneNote(const CNote& note, bool seedReplay, const HarmonyTable& harmony);

}  // namespace velk

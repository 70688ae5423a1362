// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The harmony of a composition: chords laid end to end by their durations, each with the scale in
// force when it was written. The timeline repeats every totalTicks ticks.
//
// Thread: a composition model parses a new table on its owner thread and swaps it in under the
// tracks' lock; the generators read it under that lock as blocks are filled (on the player thread
// while playing). The owner thread, the only writer, may also read it without the lock (the views).
// It may be replaced while music plays; notes generated afterwards read the new table.

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/CompositionLimits.h"

namespace velk {

struct PitchClassCell {
  bool inScale = false;    // the pitch class is the pitch of one of the entry's seven letters
  bool chordTone = false;  // ... and that letter is a chord tone (never set without inScale)
};

struct HarmonyEntry {
  int32_t key = 0;       // key number 0..16 in force when the chord was read
  int32_t duration = 0;  // ticks
  std::array<PitchClassCell, 12> cells{};  // indexed by pitch class, C = 0
};

class HarmonyTable {
 public:
  static constexpr int kMaxEntries = 1000;
  static constexpr int kMaxIntervals = 12;          // intervals written in one chord symbol
  // The message buffers callers used to pass held 256 characters; messages are cut to fit.
  static constexpr size_t kMaxMessageLength = 255;
  // Chords are at most kMaxDurationTicks long, which keeps totalTicks inside 32 bits.
  static_assert(int64_t{kMaxEntries} * kMaxDurationTicks <= INT32_MAX);

  HarmonyTable();  // the default table

  // Rebuilds the table from scales and chords text. On an error writes the message (at most
  // kMaxMessageLength characters) into *message when given, makes this the default table and
  // returns false.
  bool Parse(std::string_view text, std::string* message = nullptr);

  // Makes this the default table: one entry, key C, no chord, duration 0.
  void Reset();

  // The entry in force at tick t. The entries repeat with period totalTicks.
  const HarmonyEntry& EntryAt(int32_t t) const;

  int count() const { return static_cast<int>(entries_.size()); }
  const HarmonyEntry& entry(int i) const { return entries_[static_cast<size_t>(i)]; }
  int32_t totalTicks() const { return totalTicks_; }

 private:
  void UpdateTimeline();

  std::vector<HarmonyEntry> entries_;  // at least one at all times
  std::vector<int32_t> endTicks_;      // running sum of durations, entry i's included
  int32_t totalTicks_ = 0;
};

}  // namespace velk

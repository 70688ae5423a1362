// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The harmony table as a timeline to show: its chords as segments over one cycle with readable
// names, and for any tick the chord and key in force and the chord that comes next.
//
// Thread: a plain value. Build it where the table may be read without the tracks' lock (the
// composition model's owner thread) each time the table is parsed again; then any thread may read
// its copy.

#include <cstdint>
#include <string>
#include <vector>

namespace velk {

class HarmonyTable;

struct HarmonySegment {
  int32_t start = 0;    // ticks from the start of the cycle
  int32_t length = 0;   // ticks; 0 only for a table without chords, whose one entry lasts forever
  int32_t key = 0;      // key number 0..16
  std::string chord;    // ChordName: empty without a chord
  std::string keyName;  // KeyName

  friend bool operator==(const HarmonySegment&, const HarmonySegment&) = default;
};

struct HarmonyPosition {
  int index = 0;          // the segment in force
  int64_t start = 0;      // where it began, in ticks since the play started
  int next = -1;          // the segment after it; -1 when the harmony never changes
  int64_t nextStart = 0;  // where that one begins
};

class HarmonyTimeline {
 public:
  HarmonyTimeline();  // the default table's: key C, no chord
  explicit HarmonyTimeline(const HarmonyTable& table);

  const std::vector<HarmonySegment>& segments() const { return segments_; }
  // The cycle's length; 0 when the harmony never changes.
  int32_t cycleTicks() const { return cycleTicks_; }

  // The table repeats every cycleTicks: tick 100 of a 64-tick cycle is in force as tick 36, and
  // the segment after the last is the first. Ticks before 0 are read as 0.
  HarmonyPosition At(int64_t tick) const;
  const HarmonySegment& segment(int index) const { return segments_[static_cast<size_t>(index)]; }

 private:
  std::vector<HarmonySegment> segments_;  // at least one
  int32_t cycleTicks_ = 0;
};

}  // namespace velk

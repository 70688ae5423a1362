// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chords played on the keys and how long each lasted, to be written as scales text
// ("&Am Am*16 F*8 G7*8") so that a performance becomes a composition.
//
// Thread: one at a time (PlayAlong holds its input lock).

#include <cstdint>
#include <deque>
#include <string>

#include "composition/ChordOfNotes.h"

namespace velk {

class PlayedHarmony {
 public:
  // A chord replaced sooner than this after it came was a chord still being played, key by key:
  // the one that replaces it takes its place and its start.
  static constexpr double kSettleMs = 60;
  // The oldest chords go when more are played: the scales text holds no more.
  static constexpr size_t kMaxChords = HarmonyTable::kMaxEntries;

  // chord came at ms, in key (as its entry has it) whose scale is named scaleName ("&Am"), while
  // a tick lasted speed milliseconds.
  void Played(const PlayedChord& chord, int32_t key, const std::string& scaleName, double ms,
              int32_t speed);
  // The chord in force ended at ms (all keys released, no latch).
  void Released(double ms);
  // The chords as scales text: each lasts until the next one came (a pause lengthens the chord
  // before it), the last until it was released, or until nowMs while it is still in force. A
  // scale name stands first and wherever the key changes. Lengths are ticks at the tempo each
  // chord was played at, rounded, at least 1. The oldest chords are left out when the text
  // would be longer than maxLength.
  std::string ScalesText(double nowMs, size_t maxLength) const;
  bool empty() const { return chords_.empty(); }
  void Clear() { chords_.clear(); }

 private:
  struct Chord {
    std::string symbol;  // spelled in key
    int32_t key;
    std::string scaleName;
    double startMs;
    double endMs;  // < 0 while in force
    int32_t speed;
  };
  std::deque<Chord> chords_;
};

}  // namespace velk

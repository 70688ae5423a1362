// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading one scale name or one chord symbol of the scales and chords text, and turning a key and
// a chord into a harmony entry. The parsers return the message text of the first fault (empty on
// success); HarmonyTable::Parse adds the offending token and passes it to its caller.

#include <array>
#include <cstdint>
#include <string_view>

#include "harmony/HarmonyTable.h"

namespace velk {

inline constexpr std::string_view kRootNotAllowedMessage = "Only C, D, E, F, G, A or B root allowed";
inline constexpr std::string_view kScaleNotSupportedMessage = "Scale not supported";
inline constexpr std::string_view kChordCharacterMessage =
    "Only #, b, m, +, -, 4, 5, 6, 7, 9, 11, 13 and * allowed in chord";
inline constexpr std::string_view kDurationNotSetMessage =
    "Duration not set! Append first chord with *xx (xx = no. ticks)";
inline constexpr std::string_view kTooManyChordsMessage = "Too many chords - at most 1000 allowed";
inline constexpr std::string_view kTooManyIntervalsMessage =
    "Too many intervals in chord - at most 12 allowed";
inline constexpr std::string_view kChordDurationMessage = "Chord duration must be 1 to 2097152 ticks";
static_assert(kMaxDurationTicks == 2097152, "kChordDurationMessage names the longest chord");

inline constexpr int32_t kKeyCount = 17;  // key numbers 0..16, C = 0

struct Interval {
  int32_t letterSteps = 0;
  int32_t semitones = 0;
};

struct ChordSpec {
  int32_t rootLetter = 0;      // 0..6 in the order C D E F G A B
  int32_t rootPitchClass = 0;  // 0..11, C = 0
  int32_t duration = 0;        // ticks
  // The intervals in the order written; the fifth and third added at the end of the symbol do not
  // count toward kMaxIntervals, hence the two extra places.
  std::array<Interval, HarmonyTable::kMaxIntervals + 2> intervals{};
  int32_t intervalCount = 0;
};

// token starts with '&'. On success sets key (0..16); otherwise leaves it unchanged.
std::string_view ParseScaleName(std::string_view token, int32_t& key);

// Reads a chord symbol into chord. lastDuration carries the most recent "*" duration from one
// symbol to the next and is updated as the symbol is read, also when it then fails. On success
// chord.duration is 1..kMaxDurationTicks.
std::string_view ParseChordSymbol(std::string_view token, int32_t& lastDuration, ChordSpec& chord);

// key must be 0..16. Without a chord every note of the key is a chord tone and the duration is 0.
HarmonyEntry BuildEntry(int32_t key, const ChordSpec* chord);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "harmony/ScalesAndChords.h"

#include <cassert>

namespace velk {
namespace {

constexpr int32_t kLetterCount = 7;
constexpr std::array<int32_t, kLetterCount> kNaturalPitchClass = {0, 2, 4, 5, 7, 9, 11};

// Alteration in semitones of each letter C D E F G A B, per key number.
constexpr std::array<std::array<int8_t, kLetterCount>, kKeyCount> kKeyAlterations = {{
    {0, 0, 0, 0, 0, 0, 0},         // 0 C
    {0, 0, 0, 1, 0, 0, 0},         // 1 G
    {1, 0, 0, 1, 0, 0, 0},         // 2 D
    {1, 0, 0, 1, 1, 0, 0},         // 3 A
    {1, 1, 0, 1, 1, 0, 0},         // 4 E
    {1, 1, 0, 1, 1, 1, 0},         // 5 B
    {1, 1, 1, 1, 1, 1, 0},         // 6 F#
    {1, 1, 1, 1, 1, 1, 1},         // 7 C#
    {1, 1, 1, 2, 1, 1, 1},         // 8 G#
    {2, 1, 1, 2, 1, 1, 1},         // 9 D#
    {2, 1, 1, 2, 2, 1, 1},         // 10 A#
    {-1, -1, -1, 0, -1, -1, -1},   // 11 Gb
    {0, -1, -1, 0, -1, -1, -1},    // 12 Db
    {0, -1, -1, 0, 0, -1, -1},     // 13 Ab
    {0, 0, -1, 0, 0, -1, -1},      // 14 Eb
    {0, 0, -1, 0, 0, 0, -1},       // 15 Bb
    {0, 0, 0, 0, 0, 0, -1},        // 16 F
}};

constexpr int32_t kNoKey = -1;
// Key of a tonic letter with a flat, no accidental, or a sharp. Cb, E#, Fb and B# have no key.
constexpr std::array<std::array<int32_t, 3>, kLetterCount> kTonicKeys = {{
    {kNoKey, 0, 7},    // C
    {12, 2, 9},        // D
    {14, 4, kNoKey},   // E
    {kNoKey, 16, 6},   // F
    {11, 1, 8},        // G
    {13, 3, 10},       // A
    {15, 5, kNoKey},   // B
}};

constexpr Interval kMinorThird{2, 3};
constexpr Interval kMajorThird{2, 4};
constexpr Interval kPerfectFourth{3, 5};
constexpr Interval kAugmentedFourth{3, 6};
constexpr Interval kDiminishedFifth{4, 6};
constexpr Interval kPerfectFifth{4, 7};
constexpr Interval kAugmentedFifth{4, 8};
constexpr Interval kMajorSixth{5, 9};
constexpr Interval kMinorSeventh{6, 10};
constexpr Interval kMajorSeventh{6, 11};
constexpr Interval kMinorNinth{8, 13};
constexpr Interval kNinth{8, 14};
constexpr Interval kAugmentedNinth{8, 15};
constexpr Interval kEleventh{10, 17};
constexpr Interval kAugmentedEleventh{10, 18};
constexpr Interval kThirteenth{12, 21};

int32_t Mod12(int32_t value) { return ((value % 12) + 12) % 12; }

// Takes the character as it comes: bytes of 0x80 and above are simply no letter.
int32_t LetterIndex(char c) {
  switch (c) {
    case 'C': case 'c': return 0;
    case 'D': case 'd': return 1;
    case 'E': case 'e': return 2;
    case 'F': case 'f': return 3;
    case 'G': case 'g': return 4;
    case 'A': case 'a': return 5;
    case 'B': case 'b': return 6;
    default: return -1;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsMinorLetter(char c) { return c == 'm' || c == 'M'; }

enum class Modifier { kNone, kRaise, kLower };

// Reads the number after a "*" at token[star]. Returns false when it is non-zero but out of range;
// otherwise sets value (0 when no digits follow).
bool ReadChordTicks(std::string_view token, size_t star, int32_t& value) {
  size_t i = star + 1;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  // Accumulation stops once past the limit, so arbitrarily long digit runs cannot overflow.
  int64_t magnitude = 0;
  for (; i < token.size() && IsDigit(token[i]); ++i) {
    if (magnitude <= kMaxDurationTicks) magnitude = magnitude * 10 + (token[i] - '0');
  }
  if (magnitude == 0) {
    value = 0;
    return true;
  }
  if (negative || magnitude > kMaxDurationTicks) return false;
  value = static_cast<int32_t>(magnitude);
  return true;
}

}  // namespace

std::string_view ParseScaleName(std::string_view token, int32_t& key) {
  int32_t letter = 0;  // "&" alone names C
  if (token.size() > 1) {
    letter = LetterIndex(token[1]);
    if (letter < 0) return kRootNotAllowedMessage;
  }
  int32_t accidental = 0;
  int32_t minorMarks = 0;
  if (token.size() > 2) {
    if (token[2] == '#') {
      accidental = 1;
    } else if (token[2] == 'b') {
      accidental = -1;
    } else {
      ++minorMarks;
    }
  }
  if (token.size() > 3 && IsMinorLetter(token[3])) ++minorMarks;

  // A minor scale is read as its relative major: a minor third up, two letters up.
  const int32_t pitchClass = kNaturalPitchClass[letter] + accidental + 3 * minorMarks;
  const int32_t tonicLetter = (letter + 2 * minorMarks) % kLetterCount;
  const int32_t tonicAccidental = Mod12(pitchClass - kNaturalPitchClass[tonicLetter] + 6) - 6;
  if (tonicAccidental < -1 || tonicAccidental > 1) return kScaleNotSupportedMessage;
  const int32_t found = kTonicKeys[tonicLetter][tonicAccidental + 1];
  if (found == kNoKey) return kScaleNotSupportedMessage;
  key = found;
  return {};
}

std::string_view ParseChordSymbol(std::string_view token, int32_t& lastDuration, ChordSpec& chord) {
  chord = ChordSpec{};
  if (token.empty()) return kRootNotAllowedMessage;
  const int32_t letter = LetterIndex(token[0]);
  if (letter < 0) return kRootNotAllowedMessage;
  chord.rootLetter = letter;
  int32_t rootPitchClass = kNaturalPitchClass[letter];

  size_t i = 1;
  if (i < token.size() && (token[i] == '#' || token[i] == 'b')) {
    rootPitchClass += token[i] == '#' ? 1 : -1;
    ++i;
  }
  chord.rootPitchClass = Mod12(rootPitchClass);

  Modifier modifier = Modifier::kNone;
  bool hasThird = false;
  bool hasFifth = false;
  auto append = [&chord](Interval interval) {
    chord.intervals[static_cast<size_t>(chord.intervalCount++)] = interval;
  };
  // Every written interval goes through here so that the limit is checked in one place.
  auto appendWritten = [&](Interval interval) {
    if (chord.intervalCount >= HarmonyTable::kMaxIntervals) return false;
    append(interval);
    modifier = Modifier::kNone;
    return true;
  };

  while (i < token.size()) {
    const char c = token[i];
    bool appended = true;
    if (IsMinorLetter(c) && i <= 2) {
      // A minor mark leaves a pending "+" or "-" for the next interval symbol.
      const Modifier pending = modifier;
      appended = appendWritten(kMinorThird);
      modifier = pending;
      hasThird = true;
      ++i;
    } else if (c == '+' || c == '-') {
      modifier = c == '+' ? Modifier::kRaise : Modifier::kLower;
      ++i;
    } else if (c == '4') {
      appended = appendWritten(modifier == Modifier::kRaise ? kAugmentedFourth : kPerfectFourth);
      hasThird = true;
      ++i;
    } else if (c == '5') {
      if (modifier == Modifier::kNone) hasThird = true;
      appended = appendWritten(modifier == Modifier::kRaise   ? kAugmentedFifth
                               : modifier == Modifier::kLower ? kDiminishedFifth
                                                              : kPerfectFifth);
      hasFifth = true;
      ++i;
    } else if (c == '6') {
      appended = appendWritten(kMajorSixth);
      ++i;
    } else if (c == '7') {
      appended = appendWritten(modifier == Modifier::kRaise ? kMajorSeventh : kMinorSeventh);
      ++i;
    } else if (c == '9') {
      appended = appendWritten(modifier == Modifier::kRaise   ? kAugmentedNinth
                               : modifier == Modifier::kLower ? kMinorNinth
                                                              : kNinth);
      hasFifth = true;
      ++i;
    } else if (c == '1' && i + 1 < token.size() && token[i + 1] == '1') {
      appended = appendWritten(modifier == Modifier::kRaise ? kAugmentedEleventh : kEleventh);
      i += 2;
    } else if (c == '1' && i + 1 < token.size() && token[i + 1] == '3') {
      appended = appendWritten(kThirteenth);
      i += 2;
    } else if (c == '*') {
      int32_t ticks = 0;
      if (!ReadChordTicks(token, i, ticks)) return kChordDurationMessage;
      chord.duration = ticks;
      lastDuration = ticks;
      // A zero or missing number leaves the symbol to be read on from the character after "*".
      i = ticks != 0 ? token.size() : i + 1;
    } else {
      return kChordCharacterMessage;
    }
    if (!appended) return kTooManyIntervalsMessage;
  }

  // A duration of 0 here means the symbol set none (a written 0 was not kept either).
  if (chord.duration == 0) {
    if (lastDuration < 1) return kDurationNotSetMessage;
    chord.duration = lastDuration;
  }
  if (!hasFifth) {
    Interval fifth = kPerfectFifth;
    if (chord.intervalCount == 0 && modifier == Modifier::kRaise) fifth = kAugmentedFifth;
    if (chord.intervalCount == 0 && modifier == Modifier::kLower) fifth = kDiminishedFifth;
    append(fifth);
  }
  if (!hasThird) append(kMajorThird);
  return {};
}

HarmonyEntry BuildEntry(int32_t key, const ChordSpec* chord) {
  assert(key >= 0 && key < kKeyCount);
  std::array<int32_t, kLetterCount> letterPitchClass{};
  std::array<bool, kLetterCount> marked{};
  for (size_t letter = 0; letter < kLetterCount; ++letter) {
    letterPitchClass[letter] =
        Mod12(kNaturalPitchClass[letter] + kKeyAlterations[static_cast<size_t>(key)][letter]);
    marked[letter] = true;
  }

  HarmonyEntry entry;
  entry.key = key;
  if (chord != nullptr) {
    // Each chord tone takes the place of the scale's note on its letter.
    marked.fill(false);
    const auto root = static_cast<size_t>(chord->rootLetter);
    letterPitchClass[root] = chord->rootPitchClass;
    marked[root] = true;
    for (int32_t n = 0; n < chord->intervalCount; ++n) {
      const Interval& interval = chord->intervals[static_cast<size_t>(n)];
      const auto letter = static_cast<size_t>((chord->rootLetter + interval.letterSteps) % kLetterCount);
      letterPitchClass[letter] = Mod12(chord->rootPitchClass + interval.semitones);
      marked[letter] = true;
    }
    entry.duration = chord->duration;
  }

  for (size_t letter = 0; letter < kLetterCount; ++letter) {
    PitchClassCell& cell = entry.cells[static_cast<size_t>(letterPitchClass[letter])];
    cell.inScale = true;
    cell.chordTone = cell.chordTone || marked[letter];
  }
  return entry;
}

}  // namespace velk

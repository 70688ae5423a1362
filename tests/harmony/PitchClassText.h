// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pitch-class sets as short text, so that a test states an entry as "chord: D G B / scale: C E F# A"
// in whatever spelling reads naturally ("G#", "Ab", "F##") and a failure prints both sides the same
// way.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "harmony/HarmonyTable.h"

namespace velk::test {

using PitchClassMask = uint16_t;  // bit c set for pitch class c

// Note names separated by spaces: a letter, then any number of '#' and 'b'.
inline PitchClassMask MaskOf(std::string_view names) {
  constexpr std::string_view kLetters = "CDEFGAB";
  constexpr std::array<int, 7> kNatural = {0, 2, 4, 5, 7, 9, 11};
  PitchClassMask mask = 0;
  size_t i = 0;
  while (i < names.size()) {
    if (names[i] == ' ') {
      ++i;
      continue;
    }
    int pitchClass = kNatural[kLetters.find(names[i++])];
    for (; i < names.size() && (names[i] == '#' || names[i] == 'b'); ++i) pitchClass += names[i] == '#' ? 1 : -1;
    mask = static_cast<PitchClassMask>(mask | (1u << ((pitchClass % 12 + 12) % 12)));
  }
  return mask;
}

inline std::string NamesOf(PitchClassMask mask) {
  constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                  "F#", "G",  "Ab", "A",  "Bb", "B"};
  std::string text;
  for (int c = 0; c < 12; ++c) {
    if ((mask & (1u << c)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += kNames[static_cast<size_t>(c)];
  }
  return text;
}

inline std::string Tones(std::string_view chord, std::string_view otherScale) {
  return "chord: " + NamesOf(MaskOf(chord)) + " / scale: " + NamesOf(MaskOf(otherScale));
}

// A chord tone outside the scale breaks the cell rule; it shows up as "!" in the chord list.
inline std::string Tones(const HarmonyEntry& entry) {
  PitchClassMask chord = 0;
  PitchClassMask otherScale = 0;
  bool orphan = false;
  for (int c = 0; c < 12; ++c) {
    const PitchClassCell& cell = entry.cells[static_cast<size_t>(c)];
    if (cell.chordTone) chord = static_cast<PitchClassMask>(chord | (1u << c));
    if (cell.chordTone && !cell.inScale) orphan = true;
    if (cell.inScale && !cell.chordTone) otherScale = static_cast<PitchClassMask>(otherScale | (1u << c));
  }
  return "chord: " + NamesOf(chord) + (orphan ? " !" : "") + " / scale: " + NamesOf(otherScale);
}

}  // namespace velk::test

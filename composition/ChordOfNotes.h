// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chord a player holds, read from the keys: its root and its quality in the scales text's own
// chord symbols ("", "m", "7", "m7", "+7", "m-5", ...), and the harmony entry it puts in force.
// The qualities are read through the scales parser itself, so that a chord recognised here holds
// exactly the tones the same symbol typed into the scales text would.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harmony/HarmonyTable.h"

namespace velk {

struct PlayedChord {
  int32_t root = 0;     // pitch class, C = 0
  std::string quality;  // the symbol after the root: "" (major), "m7", "+7" (major seventh)...

  bool minor() const { return !quality.empty() && quality[0] == 'm'; }
  bool operator==(const PlayedChord&) const = default;
};

// The chord of the pitches held (any order, any octaves; the lowest is the bass): the chord whose
// tones are exactly the pitch classes held (of two such, the one rooted on the bass: C6 over C,
// Am7 over A), else the one holding most of them with fewest tones not held, rooted nearest the
// bass. One key gives its major chord; two a fifth or a third apart the triad they imply.
// Nothing when no key is held.
std::optional<PlayedChord> ChordOfNotes(const std::vector<int>& pitches);

// The chord's own key: its root's major key, or for a minor chord its relative major, as a scale
// name would give it ("&Am" is C). scaleName (when given) receives that scale name.
int32_t OwnKey(const PlayedChord& chord, std::string* scaleName = nullptr);

// The chord written as a symbol of the scales text, its root spelled in key ("Bb" in F, "A#" in
// B), without a duration.
std::string ChordSymbol(const PlayedChord& chord, int32_t key);

// The harmony entry the chord puts in force in key (0..16); its duration is 1.
HarmonyEntry ChordEntry(const PlayedChord& chord, int32_t key);

}  // namespace velk

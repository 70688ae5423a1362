// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/ChordOfNotes.h"

#include <array>
#include <bit>
#include <string_view>

#include "composition/ChordNames.h"
#include "harmony/ScalesAndChords.h"

namespace velk {
namespace {

// The qualities a played chord may have, most usual first: that order settles what nothing
// else does.
constexpr std::array<std::string_view, 15> kQualities = {
    "", "m", "7", "m7", "+7", "m-5", "+", "4", "6", "m6", "47", "m-57", "m-56", "m+7", "9"};

// Pitch classes of the quality on root C, bit n for n semitones, as the scales parser reads it.
uint16_t QualityTones(std::string_view quality) {
  std::string symbol = "C";
  symbol += quality;
  int32_t lastDuration = 1;
  ChordSpec parsed;
  if (!ParseChordSymbol(symbol, lastDuration, parsed).empty()) return 0;
  uint16_t tones = 1;
  for (int32_t n = 0; n < parsed.intervalCount; ++n)
    tones = static_cast<uint16_t>(tones | 1u << (parsed.intervals[static_cast<size_t>(n)].semitones % 12));
  return tones;
}

const std::array<uint16_t, kQualities.size()>& AllQualityTones() {
  static const std::array<uint16_t, kQualities.size()> tones = [] {
    std::array<uint16_t, kQualities.size()> t{};
    for (size_t q = 0; q < kQualities.size(); ++q) t[q] = QualityTones(kQualities[q]);
    return t;
  }();
  return tones;
}

uint16_t Transpose(uint16_t tones, int root) {
  return static_cast<uint16_t>(((tones << root) | (tones >> (12 - root))) & 0xFFF);
}

int Distance(int a, int b) {
  const int d = ((a - b) % 12 + 12) % 12;
  return d < 12 - d ? d : 12 - d;
}

constexpr std::array<std::string_view, 12> kSharpNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
constexpr std::array<std::string_view, 12> kFlatNames = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                         "Gb", "G",  "Ab", "A",  "Bb", "B"};

}  // namespace

std::optional<PlayedChord> ChordOfNotes(const std::vector<int>& pitches) {
  if (pitches.empty()) return std::nullopt;
  uint16_t held = 0;
  int bass = pitches.front();
  for (int p : pitches) {
    held = static_cast<uint16_t>(held | 1u << (((p % 12) + 12) % 12));
    if (p < bass) bass = p;
  }
  const int bassClass = ((bass % 12) + 12) % 12;
  if (std::popcount(held) == 1) return PlayedChord{bassClass, ""};
  if (std::popcount(held) == 2) {
    // A fifth or a third, either way up: the triad it implies, rooted on the interval's root.
    const int other = (std::countr_zero(static_cast<uint16_t>(held & ~(1u << bassClass)))) % 12;
    const int up = ((other - bassClass) % 12 + 12) % 12;
    switch (up) {
      case 7: return PlayedChord{bassClass, ""};
      case 5: return PlayedChord{other, ""};
      case 4: return PlayedChord{bassClass, ""};
      case 8: return PlayedChord{other, ""};
      case 3: return PlayedChord{bassClass, "m"};
      case 9: return PlayedChord{other, "m"};
      default: break;
    }
  }

  // Ranked by: exact, held tones covered, fewest tones not held, root nearest the bass, and the
  // order of the qualities. Lower is better.
  struct Rank {
    int notExact, uncovered, extra, distance;
    size_t quality;
    auto operator<=>(const Rank&) const = default;
  };
  std::optional<Rank> best;
  PlayedChord chosen;
  const auto& qualityTones = AllQualityTones();
  for (size_t q = 0; q < kQualities.size(); ++q) {
    for (int root = 0; root < 12; ++root) {
      const uint16_t tones = Transpose(qualityTones[q], root);
      const Rank rank{tones == held ? 0 : 1, std::popcount(static_cast<uint16_t>(held & ~tones)),
                      std::popcount(static_cast<uint16_t>(tones & ~held)), Distance(root, bassClass), q};
      if (!best || rank < *best) {
        best = rank;
        chosen = PlayedChord{root, std::string(kQualities[q])};
      }
    }
  }
  return chosen;
}

int32_t OwnKey(const PlayedChord& chord, std::string* scaleName) {
  const size_t root = static_cast<size_t>(chord.root);
  // Spelled as C's own mix first; the other spelling where that names no key ("&Abm": G#m).
  for (std::string_view name : {PitchClassName(chord.root, 0), kSharpNames[root], kFlatNames[root]}) {
    // Appended piece by piece: GCC 12 at -O3 warns of overlapping copies (restrict) in the
    // one-expression form.
    std::string scale(1, '&');
    scale.append(name);
    if (chord.minor()) scale.push_back('m');
    int32_t key = 0;
    if (ParseScaleName(scale, key).empty()) {
      if (scaleName) *scaleName = scale;
      return key;
    }
  }
  if (scaleName) *scaleName = "&C";
  return 0;
}

std::string ChordSymbol(const PlayedChord& chord, int32_t key) {
  return std::string(PitchClassName(chord.root, key)) + chord.quality;
}

HarmonyEntry ChordEntry(const PlayedChord& chord, int32_t key) {
  int32_t lastDuration = 1;
  ChordSpec parsed;
  ParseChordSymbol(ChordSymbol(chord, key), lastDuration, parsed);
  return BuildEntry(key, &parsed);
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/ChordNames.h"

#include <array>
#include <initializer_list>

#include "harmony/HarmonyTable.h"

namespace velk {
namespace {

constexpr std::array<std::string_view, 17> kKeyNames = {
    "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#", "Gb", "Db", "Ab", "Eb", "Bb", "F"};
// The tonic's pitch class of each key number.
constexpr std::array<int32_t, 17> kKeyTonic = {
    0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 6, 1, 8, 3, 10, 5};

constexpr std::array<std::string_view, 12> kSharps = {"C",  "C#", "D",  "D#", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "A#", "B"};
constexpr std::array<std::string_view, 12> kFlats = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                     "Gb", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<std::string_view, 12> kNaturalKey = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                          "F#", "G",  "Ab", "A",  "Bb", "B"};

struct Quality {
  std::string_view suffix;
  uint16_t intervals;  // bit n: n semitones above the root
};

constexpr uint16_t Bits(std::initializer_list<int> semitones) {
  uint16_t bits = 0;
  for (int s : semitones) bits = static_cast<uint16_t>(bits | 1u << s);
  return bits;
}

// Triads before the four-note chords that contain them; of two readings of the same notes the
// more usual comes first (m7 before 6: Cm7, not Eb6; m7b5 before m6: Am7b5, not Cm6).
constexpr std::array<Quality, 19> kQualities = {{
    {"", Bits({0, 4, 7})},
    {"m", Bits({0, 3, 7})},
    {"7", Bits({0, 4, 7, 10})},
    {"m7", Bits({0, 3, 7, 10})},
    {"maj7", Bits({0, 4, 7, 11})},
    {"dim", Bits({0, 3, 6})},
    {"+", Bits({0, 4, 8})},
    {"sus4", Bits({0, 5, 7})},
    {"7sus4", Bits({0, 5, 7, 10})},
    {"m7b5", Bits({0, 3, 6, 10})},
    {"dim7", Bits({0, 3, 6, 9})},
    {"6", Bits({0, 4, 7, 9})},
    {"m6", Bits({0, 3, 7, 9})},
    {"mmaj7", Bits({0, 3, 7, 11})},
    {"7b5", Bits({0, 4, 6, 10})},
    {"9", Bits({0, 2, 4, 7, 10})},
    {"m9", Bits({0, 2, 3, 7, 10})},
    {"maj9", Bits({0, 2, 4, 7, 11})},
    {"add9", Bits({0, 2, 4, 7})},
}};

bool IsKey(int32_t key) { return key >= 0 && key < static_cast<int32_t>(kKeyNames.size()); }

// The chord tones seen from root: bit n set when the pitch class n semitones above is one.
uint16_t Rotate(uint16_t tones, int root) {
  return static_cast<uint16_t>(((tones >> root) | (tones << (12 - root))) & 0xFFF);
}

}  // namespace

std::string_view KeyName(int32_t key) {
  return IsKey(key) ? kKeyNames[static_cast<size_t>(key)] : "";
}

std::string RelativeMinorName(int32_t key) {
  if (!IsKey(key)) return {};
  return std::string(PitchClassName((kKeyTonic[static_cast<size_t>(key)] + 9) % 12, key)) + "m";
}

std::string_view PitchClassName(int32_t pitchClass, int32_t key) {
  const size_t pc = static_cast<size_t>(((pitchClass % 12) + 12) % 12);
  if (key >= 1 && key <= 10) return kSharps[pc];
  if (key >= 11 && key <= 16) return kFlats[pc];
  return kNaturalKey[pc];
}

std::string ChordName(const HarmonyEntry& entry) {
  // Only an entry read from a chord symbol has a duration (BuildEntry).
  if (entry.duration <= 0) return {};
  uint16_t tones = 0;
  for (int pc = 0; pc < 12; ++pc)
    if (entry.cells[static_cast<size_t>(pc)].chordTone)
      tones = static_cast<uint16_t>(tones | 1u << pc);
  for (const Quality& quality : kQualities) {
    for (int root = 0; root < 12; ++root) {
      if ((tones >> root & 1) && Rotate(tones, root) == quality.intervals)
        return std::string(PitchClassName(root, entry.key)) + std::string(quality.suffix);
    }
  }
  std::string listed;
  for (int pc = 0; pc < 12; ++pc) {
    if (!(tones >> pc & 1)) continue;
    if (!listed.empty()) listed += ' ';
    listed += PitchClassName(pc, entry.key);
  }
  return listed;
}

}  // namespace velk

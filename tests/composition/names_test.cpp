// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <string>

#include "composition/Names.h"

namespace velk {
namespace {

// InstrumentName gives the General MIDI name of programs 0 to 127, spelled as the table spells
// them.
TEST(InstrumentName, GeneralMidiNamesWithTheirSpellings) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "Acoustic Grand Piano"}, {3, "Honky-tonk Piano"}, {7, "Clavinet"},
      {24, "Acoustic Guitar (nylon)"}, {31, "Guitar Harmonics"}, {40, "Violin"},
      {50, "Synth Strings 1"},     {51, "Synth Strings 2"},  {54, "Synth Choir"},
      {62, "Synth Brass 1"},       {63, "Synth Brass 2"},    {73, "Flute"},
      {76, "Blown bottle"},        {87, "Lead 8 (bass + lead)"}, {103, "FX 8 (sci-fi)"},
      {109, "Bagpipe"},            {118, "Synth Drum"},      {127, "Gunshot"}};
  for (const auto& [program, name] : cases) EXPECT_EQ(InstrumentName(program), name) << program;
}

// All 128 programs have names that are non-empty and distinct from one another.
TEST(InstrumentName, EveryProgramHasItsOwnName) {
  std::set<std::string> names;
  for (int32_t p = 0; p < 128; ++p) {
    EXPECT_FALSE(InstrumentName(p).empty()) << p;
    names.emplace(InstrumentName(p));
  }
  EXPECT_EQ(names.size(), 128u);
}

// Programs outside 0 to 127, the int limits included, give an empty name.
TEST(InstrumentName, OutsideTheTableIsEmpty) {
  for (int32_t p : {-1, 128, 255, INT_MIN, INT_MAX}) EXPECT_EQ(InstrumentName(p), "") << p;
}

// NoteLabel is the pitch-class name, a space and pitch/12 as the octave, so 60 gives "C 5" and 127
// gives "G 10"; pitches outside 0 to 127 give "ERR", and NoteName accepts only pitch classes 0 to
// 11.
TEST(NoteLabel, NameAndOctave) {
  const std::pair<int32_t, const char*> cases[] = {
      {60, "C 5"}, {0, "C 0"},    {1, "C# 0"},  {15, "Eb 1"}, {127, "G 10"}, {90, "F# 7"},
      {20, "Ab 1"}, {58, "Bb 4"}, {71, "B 5"},  {128, "ERR"}, {-1, "ERR"}, {INT_MIN, "ERR"}};
  for (const auto& [pitch, label] : cases) EXPECT_EQ(NoteLabel(pitch), label) << pitch;
  EXPECT_EQ(NoteName(12), "");
  EXPECT_EQ(NoteName(-1), "");
}

// The box shows programs counted from 1, so its number minus one is the program, with 0, empty or
// non-numeric text also giving program 0; numbers above 128, negatives and values past the int
// range give nullopt.
TEST(ProgramBox, TextToProgram) {
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"1", 0},
      {"128", 127},
      {"64", 63},
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"-0", 0},
      {" 12", 11},
      {"+5", 4},
      {"12abc", 11},  // read like atoi: the digits up to the first other character
      {"0000000000000000000000000000042", 41},
      {"129", std::nullopt},
      {"300", std::nullopt},
      {"-1", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"-123456789012345678901234567890", std::nullopt}};
  for (const auto& [text, program] : cases) EXPECT_EQ(ProgramFromBox(text), program) << text;
}

// ProgramBoxText writes program plus one, so it and ProgramFromBox undo each other.
TEST(ProgramBox, ShowsProgramPlusOne) {
  EXPECT_EQ(ProgramBoxText(0), "1");
  EXPECT_EQ(ProgramBoxText(127), "128");
  EXPECT_EQ(ProgramFromBox(ProgramBoxText(99)), 99);
  EXPECT_STREQ(kInvalidInstrumentMessage, "Invalid instrument number - expected 1 to 128");
}

}  // namespace
}  // namespace velk

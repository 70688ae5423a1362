// SPDX-License-Identifier: GPL-3.0-or-later
// Chord symbols read on their own in key C, where every letter's scale note is natural, so each
// chord tone shows which letter it took over.

#include <gtest/gtest.h>

#include <string>

#include "harmony/HarmonyTable.h"
#include "harmony/ScalesAndChords.h"
#include "common/CompositionLimits.h"
#include "tests/harmony/PitchClassText.h"

namespace velk {
namespace {

using test::Tones;

struct ChordCase {
  const char* symbol;
  const char* chord;
  const char* otherScale;
};

class ChordTonesTest : public testing::TestWithParam<ChordCase> {};

TEST_P(ChordTonesTest, MarksTheChordTonesOnTheirLetters) {
  const ChordCase& c = GetParam();
  HarmonyTable table;
  std::string message;
  ASSERT_TRUE(table.Parse(c.symbol, &message)) << message;
  ASSERT_EQ(table.count(), 1);
  EXPECT_EQ(Tones(table.entry(0)), Tones(c.chord, c.otherScale));
  EXPECT_EQ(table.entry(0).key, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, ChordTonesTest,
    testing::Values(
        // The documented chords.
        ChordCase{"C*8", "C E G", "D F A B"}, ChordCase{"Cm*8", "C Eb G", "D F A B"},
        ChordCase{"C7*8", "C E G Bb", "D F A"}, ChordCase{"C+7*8", "C E G B", "D F A"},
        ChordCase{"C+*8", "C E G#", "D F A B"}, ChordCase{"C-*8", "C E Gb", "D F A B"},
        ChordCase{"Cm-5*8", "C Eb Gb", "D F A B"}, ChordCase{"C5*8", "C G", "D E F A B"},
        ChordCase{"C4*8", "C F G", "D E A B"}, ChordCase{"C9*8", "C D E", "F G A B"},
        ChordCase{"C-9*8", "C Db E", "F G A B"},
        // Every symbol under every modifier.
        ChordCase{"CM*8", "C Eb G", "D F A B"}, ChordCase{"C+4*8", "C F# G", "D E A B"},
        ChordCase{"C-4*8", "C F G", "D E A B"}, ChordCase{"C+5*8", "C E G#", "D F A B"},
        ChordCase{"C-5*8", "C E Gb", "D F A B"}, ChordCase{"C6*8", "C E G A", "D F B"},
        ChordCase{"C+6*8", "C E G A", "D F B"}, ChordCase{"C-6*8", "C E G A", "D F B"},
        ChordCase{"C-7*8", "C E G Bb", "D F A"}, ChordCase{"C+9*8", "C D# E", "F G A B"},
        ChordCase{"C11*8", "C E F G", "D A B"}, ChordCase{"C+11*8", "C E F# G", "D A B"},
        ChordCase{"C-11*8", "C E F G", "D A B"}, ChordCase{"C13*8", "C E G A", "D F B"},
        ChordCase{"C+13*8", "C E G A", "D F B"}, ChordCase{"Cm7*8", "C Eb G Bb", "D F A"},
        // A modifier lasts until the next interval symbol; "m" does not use it up.
        ChordCase{"C+77*8", "C E G Bb", "D F A"}, ChordCase{"C7+7*8", "C E G B", "D F A"},
        ChordCase{"C+m7*8", "C Eb G B", "D F A"},
        // Left pending at the end it alters the added fifth only when nothing else was written.
        ChordCase{"C7+*8", "C E G Bb", "D F A"}, ChordCase{"C7-*8", "C E G Bb", "D F A"},
        // Root accidentals, also where the chord's letters meet the scale's on one pitch class.
        ChordCase{"Eb*8", "Eb G Bb", "C D F A"}, ChordCase{"C#m*8", "C# E G#", "D F A B"},
        ChordCase{"C#*8", "C# F G#", "D A B"}, ChordCase{"Cb*8", "B Eb Gb", "D F A"},
        ChordCase{"B#*8", "C E G", "A"},
        // Lower-case roots; a lower-case b after the root is its flat.
        ChordCase{"a*8", "A C# E", "D F G B"}, ChordCase{"bb*8", "Bb D F", "C E G A"},
        // After a non-zero duration the rest of the symbol is ignored.
        ChordCase{"C*8+7", "C E G", "D F A B"}, ChordCase{"G*8\tC", "D G B", "C E F A"}));

TEST(ChordSymbolTest, ReadsTheDurationAfterTheStar) {
  struct DurationCase {
    const char* symbol;
    int32_t duration;
  };
  for (const DurationCase& c : {DurationCase{"C*8", 8}, DurationCase{"C*+8", 8},
                                DurationCase{"C*0008", 8},
                                DurationCase{"C*000000000000000000000000000000008", 8},
                                DurationCase{"C**8", 8}, DurationCase{"C*12abc", 12},
                                DurationCase{"C*1", 1}, DurationCase{"C*1000001", 1000001},
                                DurationCase{"C*2097152", kMaxDurationTicks}}) {
    HarmonyTable table;
    std::string message;
    ASSERT_TRUE(table.Parse(c.symbol, &message)) << c.symbol << ": " << message;
    EXPECT_EQ(table.entry(0).duration, c.duration) << c.symbol;
    EXPECT_EQ(table.totalTicks(), c.duration) << c.symbol;
  }
}

// Twelve written intervals are allowed and the fifth and third are added after them.
TEST(ChordSymbolTest, AddsFifthAndThirdAfterTwelveWrittenIntervals) {
  int32_t lastDuration = 0;
  ChordSpec chord;
  ASSERT_TRUE(ParseChordSymbol("C777777777777*8", lastDuration, chord).empty());
  ASSERT_EQ(chord.intervalCount, 14);
  EXPECT_EQ(chord.intervals[11].semitones, 10);
  EXPECT_EQ(chord.intervals[12].semitones, 7);
  EXPECT_EQ(chord.intervals[13].semitones, 4);
  EXPECT_EQ(chord.duration, 8);
  EXPECT_EQ(lastDuration, 8);

  EXPECT_EQ(ParseChordSymbol("C7777777777777*8", lastDuration, chord), kTooManyIntervalsMessage);
  EXPECT_EQ(ParseChordSymbol("Cm77777777777+7*8", lastDuration, chord), kTooManyIntervalsMessage);
}

TEST(ChordSymbolTest, WrittenZeroClearsTheCarriedDuration) {
  int32_t lastDuration = 16;
  ChordSpec chord;
  EXPECT_EQ(ParseChordSymbol("C*", lastDuration, chord), kDurationNotSetMessage);
  EXPECT_EQ(lastDuration, 0);

  lastDuration = 16;
  EXPECT_EQ(ParseChordSymbol("C*0", lastDuration, chord), kChordCharacterMessage);
  EXPECT_EQ(lastDuration, 0);

  // A signed zero is still zero: reading goes on at the sign.
  lastDuration = 16;
  EXPECT_EQ(ParseChordSymbol("C*-0", lastDuration, chord), kChordCharacterMessage);
}

}  // namespace
}  // namespace velk

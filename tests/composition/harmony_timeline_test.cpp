// SPDX-License-Identifier: GPL-3.0-or-later
// The harmony as the console shows it: chord and key names read back from the table, the chords
// as segments of one cycle, and what is in force at a tick and what comes next.
#include <gtest/gtest.h>

#include "composition/ChordNames.h"
#include "composition/HarmonyTimeline.h"
#include "harmony/HarmonyTable.h"

namespace velk {
namespace {

HarmonyTable Table(const char* text) {
  HarmonyTable table;
  std::string message;
  EXPECT_TRUE(table.Parse(text, &message)) << message;
  return table;
}

TEST(ChordNames, ChordsAreNamedFromTheirNotesInTheirKey) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"&C C*4", "C"},
      {"&C Am*4", "Am"},
      {"&C G7*4", "G7"},
      {"&C D7*4", "D7"},
      {"&C C+7*4", "Cmaj7"},
      {"&C Bm-5*4", "Bdim"},
      {"&C C+*4", "C+"},
      {"&C C4*4", "Csus4"},
      {"&Eb Ab+7*4", "Abmaj7"},
      {"&Eb Bb7*4", "Bb7"},
      {"&A F#m*4", "F#m"},
      {"&Bb Eb*4", "Eb"},
      // The same notes read two ways: the more usual reading is shown.
      {"&Eb Cm7*4", "Cm7"},
      {"&C C6*4", "Am7"},
      // "9" here adds the ninth and leaves out the fifth: no common name, so the notes.
      {"&C C9*4", "C D E"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChordName(Table(c.text).entry(0)), c.name) << c.text;
  EXPECT_EQ(ChordName(HarmonyTable().entry(0)), "");  // no chords at all
}

TEST(ChordNames, KeysByNumber) {
  EXPECT_EQ(KeyName(Table("&Am A*4").entry(0).key), "C");
  EXPECT_EQ(RelativeMinorName(0), "Am");
  EXPECT_EQ(KeyName(Table("&Bb C*4").entry(0).key), "Bb");
  EXPECT_EQ(RelativeMinorName(Table("&Bb C*4").entry(0).key), "Gm");
  EXPECT_EQ(RelativeMinorName(Table("&E C*4").entry(0).key), "C#m");
  EXPECT_EQ(KeyName(17), "");
  EXPECT_EQ(RelativeMinorName(-1), "");
}

TEST(HarmonyTimeline, SegmentsOfOneCycleAndWhatIsInForce) {
  const HarmonyTimeline timeline(Table("&C C*16 Am G7*8 &F Bb*4 C7"));
  const std::vector<HarmonySegment> expected = {{0, 16, 0, "C", "C"},
                                                {16, 16, 0, "Am", "C"},
                                                {32, 8, 0, "G7", "C"},
                                                {40, 4, 16, "Bb", "F"},
                                                {44, 4, 16, "C7", "F"}};
  EXPECT_EQ(timeline.segments(), expected);
  EXPECT_EQ(timeline.cycleTicks(), 48);

  struct Case {
    int64_t tick;
    int index;
    int64_t start;
    int next;
    int64_t nextStart;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 16},
      {15, 0, 0, 1, 16},
      {16, 1, 16, 2, 32},
      {47, 4, 44, 0, 48},  // the last chord is followed by the first of the next cycle
      {48 + 17, 1, 64, 2, 80},
      {48 * 1000 + 40, 3, 48 * 1000 + 40, 4, 48 * 1000 + 44},
      {-5, 0, 0, 1, 16},
  };
  for (const Case& c : cases) {
    const HarmonyPosition p = timeline.At(c.tick);
    EXPECT_EQ(p.index, c.index) << c.tick;
    EXPECT_EQ(p.start, c.start) << c.tick;
    EXPECT_EQ(p.next, c.next) << c.tick;
    EXPECT_EQ(p.nextStart, c.nextStart) << c.tick;
  }
}

TEST(HarmonyTimeline, AHarmonyThatNeverChanges) {
  const HarmonyTimeline none;  // a table without chords: the key alone, for ever
  ASSERT_EQ(none.segments().size(), 1u);
  EXPECT_EQ(none.segments()[0], (HarmonySegment{0, 0, 0, "", "C"}));
  EXPECT_EQ(none.At(12345).index, 0);
  EXPECT_EQ(none.At(12345).next, -1);

  const HarmonyTimeline one(Table("&G Em*8"));  // one chord repeats: it is also the next
  const HarmonyPosition p = one.At(20);
  EXPECT_EQ(one.segment(p.index).chord, "Em");
  EXPECT_EQ(one.segment(p.index).keyName, "G");
  EXPECT_EQ(p.next, 0);
  EXPECT_EQ(p.nextStart, 24);
}

}  // namespace
}  // namespace velk

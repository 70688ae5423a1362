// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "harmony/HarmonyTable.h"

namespace velk {
namespace {

using testing_support::ForceDraws;
using testing_support::Quiet;
using testing_support::Seed;

// C major with the chord C E G: chord tones C E G, scale tones D F A B.
HarmonyEntry CMajorTriad() {
  HarmonyEntry e;
  for (int pc : {0, 2, 4, 5, 7, 9, 11}) e.cells[pc].inScale = true;
  for (int pc : {0, 4, 7}) e.cells[pc].chordTone = true;
  return e;
}

TEST(FindHarmonyTones, NearestChordAndScaleTones) {
  struct Case {
    float x;
    int low, high;
    int chord, scale;
    float frac;
  };
  const Case cases[] = {
      {65.4f, 24, 84, 64, 65, 0.0f},   // F is itself a scale tone
      {61.7f, 24, 84, 60, 62, 0.5f},   // C# between C and D
      {64.0f, 24, 84, 64, 65, 1.0f},   // on a chord tone
      {73.2f, 60, 61, 60, 60, 254.0f / 255},  // folds to 61 (span 1); only 60 is in range
      {62.0f, 62, 62, 62, 62, 0.0f},   // D alone: the scale tone stands in for the chord tone
      {66.0f, 24, 84, 67, 65, 0.5f},   // F#: G above and F below, one away each
      {30.0f, 90, 100, 91, 93, 0.75f},  // folded up by spans of 10 to 90 (F#); nothing below
  };
  const HarmonyEntry entry = CMajorTriad();
  for (const Case& c : cases) {
    HarmonyTones t = FindHarmonyTones(entry, c.x, c.low, c.high);
    EXPECT_EQ(t.chordPitch, c.chord) << c.x;
    EXPECT_EQ(t.scalePitch, c.scale) << c.x;
    EXPECT_FLOAT_EQ(t.frac, c.frac) << c.x;
  }
}

TEST(FindHarmonyTones, NothingInReachPlaysTheFoldedPitch) {
  HarmonyEntry onlyC;
  onlyC.cells[0] = {true, true};
  HarmonyTones t = FindHarmonyTones(onlyC, 63.0f, 62, 66);
  EXPECT_EQ(t.chordPitch, 63);
  EXPECT_EQ(t.scalePitch, 63);
}

TEST(FindHarmonyTones, EqualDistancesChooseTheUpperTone) {
  HarmonyEntry e;  // chord tones C and D, scale tones B and D#
  e.cells[0] = e.cells[2] = {true, true};
  e.cells[11] = e.cells[3] = {true, false};
  HarmonyTones t = FindHarmonyTones(e, 61.0f, 0, 127);  // C#: one away from C and D, two from B and D#
  EXPECT_EQ(t.chordPitch, 62);
  EXPECT_EQ(t.scalePitch, 63);
  EXPECT_FLOAT_EQ(t.frac, 2.0f / 3);
}

// Bar 16, unit 4; the note starts on a bar line.
struct Pitch : testing::Test {
  CTrackGenerator g;
  HarmonyTable harmony;
  void SetUp() override {
    Quiet(g);
    g.Prepare(Seed("C D E F"));
    g.harmony = &harmony;
    g.lowPitch = 24;
    g.highPitch = 84;
    g.time = 16;
  }
};

TEST_F(Pitch, ChordToneUnlessTheRollIsNinetyNine) {
  ASSERT_TRUE(harmony.Parse("C*16"));
  g.chordBias = 0.5f;  // with frac 0.5, a quarter-bar note on a bar line: h = 99
  ForceDraws(1, [](auto d) { return d[0] * 100 / 32767 < 99; });
  EXPECT_EQ(g.ChoosePitch(61.7f, 4), 60);
  ForceDraws(1, [](auto d) { return d[0] * 100 / 32767 >= 99; });
  EXPECT_EQ(g.ChoosePitch(61.7f, 4), 62);
}

TEST_F(Pitch, FullChordBiasOnAChordToneAlwaysKeepsIt) {
  ASSERT_TRUE(harmony.Parse("C*16"));
  g.chordBias = 1;
  g.time = 18;  // a weak place
  for (uint32_t s = 1; s <= 50; ++s) {
    SeedRandom(s);
    EXPECT_EQ(g.ChoosePitch(64.3f, 4), 64);
  }
}

TEST_F(Pitch, DefaultHarmonyTakesTheNearestScalePitchTiesUp) {
  g.harmony = nullptr;  // no table yet: the default one, C major without a chord
  for (uint32_t s = 1; s <= 20; ++s) {
    SeedRandom(s);
    EXPECT_EQ(g.ChoosePitch(61.2f, 4), 62);
    EXPECT_EQ(g.ChoosePitch(65.9f, 4), 65);
    EXPECT_EQ(g.ChoosePitch(66.0f, 4), 67);
  }
}

TEST_F(Pitch, TheEntryInForceAtTheNoteStartCounts) {
  ASSERT_TRUE(harmony.Parse("C*16 F#*16"));  // C E G, then F# A# C#
  g.chordBias = 1;
  g.time = 16;
  SeedRandom(3);
  EXPECT_EQ(g.ChoosePitch(61.0f, 4), 61);
  g.time = 32;
  EXPECT_EQ(g.ChoosePitch(61.0f, 4), 60);
}

}  // namespace
}  // namespace velk

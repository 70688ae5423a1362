// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "engine/NoteList.h"
#include "engine/TrackGenerator.h"
#include "composition/ApplySettings.h"
#include "composition/Names.h"
#include "composition/TrackSettings.h"

namespace velk {
namespace {

// A seed that does not parse marks the test as failed without stopping it, and the list is
// returned either way.
CNoteList Seed(const std::string& text) {
  CNoteList list;
  EXPECT_TRUE(list.ParseSeed(text));
  return list;
}

// A generator whose fields all hold something no slider or option would write, so that a test
// sees exactly what was written and what was left alone.
void Scribble(CTrackGenerator& g) {
  g.weights.fill(0.625f);
  g.chordBias = g.meterBias = 0.625f;
  g.pitchOffset = g.pitchNoise = g.durationOffset = g.durationNoise = 0.625f;
  g.velocityOffset = g.velocityNoise = 0.625f;
  g.barBound = true;
  g.seedLoop = true;
  // rawFeedback is set opposite to the other two flags, so WriteOptions is seen writing both true
  // and false.
  g.rawFeedback = false;
  g.lowPitch = 30;
  g.highPitch = 40;
}

// Non-default positions for every slider, a different one each.
TrackSettings Moved() {
  TrackSettings s;
  // Slider k sits at 3k+1, so sliders 0, 1, 2 sit at 1, 4, 7. The expectations below use these
  // same numbers.
  for (int k = 0; k < kSliderCount; ++k) s.sliders[static_cast<size_t>(k)] = 3 * k + 1;
  return s;
}

TEST(ApplySettings, EmptySeedSilencesTheTrackAndWritesNothing) {
  CTrackGenerator g;
  g.Prepare(Seed("C D"));
  Scribble(g);
  // With an empty seed, ApplySettings returns false and switches the generator off, so NextNote
  // yields nothing. The scribbled weights and biases stay untouched, showing that nothing was
  // written.
  EXPECT_FALSE(ApplySettings(Moved(), CNoteList(), g));
  EXPECT_FALSE(g.active);
  CNote note;
  EXPECT_FALSE(g.NextNote(&note, false));
  EXPECT_EQ(g.weights[5], 0.625f);
  EXPECT_EQ(g.chordBias, 0.625f);
}

TEST(ApplySettings, PreparesFromTheSeedThenWritesEverySlider) {
  CTrackGenerator g;
  Scribble(g);
  g.Prepare(Seed("G A B C D E F G A"));
  CNote note;
  // Drawing one note moves the generator into a cycle, so the first note drawn after ApplySettings
  // shows that Prepare started over from the seed's first note.
  g.NextNote(&note, false);  // a cycle under way, to see Prepare start over

  const TrackSettings s = Moved();
  EXPECT_TRUE(ApplySettings(s, Seed("5C8 D4 E2"), g));
  EXPECT_TRUE(g.active);
  EXPECT_EQ(g.order, 3);
  ASSERT_TRUE(g.NextNote(&note, false));
  EXPECT_EQ(note, (CNote{60, 8, 120, 0, 0}));

  // All 16 weights, also those beyond the seed's three notes, which Prepare does not clear.
  for (int j = 0; j < kWeightSliderCount; ++j) {
    // Moved places every slider by its index, so weight j's slider sits at 3*WeightSlider(j)+1.
    // The expected weight is that position passed through SliderValue.
    const int32_t p = 3 * WeightSlider(j) + 1;
    EXPECT_EQ(g.weights[static_cast<size_t>(j)], SliderValue(WeightSlider(j), p)) << j;
  }
  EXPECT_EQ(g.chordBias, SliderValue(kSliderH, 4));
  EXPECT_EQ(g.meterBias, SliderValue(kSliderR, 7));
  EXPECT_EQ(g.pitchOffset, SliderValue(kSliderPC, 10));
  EXPECT_EQ(g.pitchNoise, SliderValue(kSliderPR, 13));
  EXPECT_EQ(g.durationOffset, SliderValue(kSliderDC, 16));
  EXPECT_EQ(g.durationNoise, SliderValue(kSliderDR, 19));
  EXPECT_EQ(g.velocityOffset, SliderValue(kSliderVC, 22));
  EXPECT_EQ(g.velocityNoise, SliderValue(kSliderVR, 25));

  // Options and pitch range are written when they change, not here.
  EXPECT_TRUE(g.barBound);
  EXPECT_TRUE(g.seedLoop);
  EXPECT_FALSE(g.rawFeedback);
  EXPECT_EQ(g.lowPitch, 30);
  EXPECT_EQ(g.highPitch, 40);
}

TEST(ApplySettings, LongSeedStillTakesTheSliderWeights) {
  CTrackGenerator g;
  // The seed's 20 notes outnumber the 16 weight sliders. order still follows the seed, while the
  // weights come from the sliders: 100 gives 1.0 and 0 gives 0.0.
  TrackSettings s;  // weight 0 at 100, the rest at 0
  CNoteList seed;
  for (int i = 0; i < 20; ++i) seed.Append(CNote{60 + i, 4, 100, 0, 0});
  EXPECT_TRUE(ApplySettings(s, seed, g));
  EXPECT_EQ(g.order, 20);
  EXPECT_EQ(g.weights[0], 1.0f);
  EXPECT_EQ(g.weights[15], 0.0f);
}

TEST(PitchRange, CrossedBarsAndLabels) {
  // The bars go in as given. The lower pitch becomes lowPitch, and NoteLabel reads 90 as "F# 7"
  // and 20 as "Ab 1".
  const PitchBounds r = PitchRange(20, 90);
  EXPECT_EQ(r.lowPitch, 20);
  EXPECT_EQ(r.highPitch, 90);
  EXPECT_EQ(NoteLabel(r.highPitch), "F# 7");
  EXPECT_EQ(NoteLabel(r.lowPitch), "Ab 1");

  // Swapping the bars gives the same bounds, so either bar may be the upper one.
  const PitchBounds same = PitchRange(90, 20);
  EXPECT_EQ(same.lowPitch, 20);
  EXPECT_EQ(same.highPitch, 90);
}

TEST(PitchRange, NewPanelReadsC7AndC2) {
  const TrackSettings s;
  // A panel's default bar positions must read C 7 and C 2 once ordered.
  const PitchBounds r = PitchRange(s.firstRange, s.secondRange);
  EXPECT_EQ(NoteLabel(r.highPitch), "C 7");
  EXPECT_EQ(NoteLabel(r.lowPitch), "C 2");
}

TEST(WriteOptions, WritesFlagsAndRange) {
  CTrackGenerator g;
  Scribble(g);
  TrackSettings s;
  s.barBound = false;
  s.seedLoop = false;
  s.rawFeedback = true;
  s.firstRange = 20;
  s.secondRange = 90;
  WriteOptions(s, g);
  EXPECT_FALSE(g.barBound);
  EXPECT_FALSE(g.seedLoop);
  EXPECT_TRUE(g.rawFeedback);
  EXPECT_EQ(g.lowPitch, 20);
  EXPECT_EQ(g.highPitch, 90);
  // WriteOptions copies the flags and the range but leaves every slider-derived field as it was
  // scribbled.
  EXPECT_EQ(g.chordBias, 0.625f);  // no slider value is written
}

TEST(WriteOptions, DamagedRangeReachesTheGeneratorAsPlayablePitches) {
  struct Case {
    int32_t first, second, low, high;
  };
  // Each case pairs two bar positions with the pitches expected. Values under 0 clamp to 0 and
  // over 127 to 127, then the pair is ordered. For example, 200 and -7 become 127 and 0, giving
  // low 0 and high 127.
  for (const Case& c : {Case{200, -7, 0, 127}, Case{-5, -1, 0, 0}, Case{128, 300, 127, 127},
                        Case{INT32_MIN, INT32_MAX, 0, 127}, Case{60, 128, 60, 127}}) {
    // Tags any failure with the case's two bar values, since the loop runs every case in one test.
    SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
    CTrackGenerator g;
    TrackSettings s;
    s.firstRange = c.first;
    s.secondRange = c.second;
    WriteOptions(s, g);
    EXPECT_EQ(g.lowPitch, c.low);
    EXPECT_EQ(g.highPitch, c.high);
  }
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineTestSupport.h"
#include "common/CompositionLimits.h"

namespace velk {
namespace {

using testing_support::Quiet;
using testing_support::Seed;

// A prepared generator whose seed has been played out, so that the next note is generated.
struct Step : testing::Test {
  CTrackGenerator g;
  void Start(const char* seed) {
    Quiet(g);
    g.Prepare(Seed(seed));
    Quiet(g);  // Prepare clears the weights in use
    CNote n;
    for (int i = 0; i < g.order; ++i) g.NextNote(&n, false);
  }
  CNote Generate(int b) {
    CNote n;
    g.GenerateStep(b, &n);
    return n;
  }
};

TEST_F(Step, WindowRunsFromThePreviousCycleIntoThisOne) {
  Start("C D E F");
  g.rawFeedback = true;  // the history then shows the raw pitch sum
  g.nextList[0].pitch = 67;
  g.weights = {1, 0, 0, 0};
  Generate(1);
  EXPECT_EQ(g.nextList[1].pitch, 50);  // the same position one cycle earlier
  g.weights = {0, 0, 0, 1};
  Generate(1);
  EXPECT_EQ(g.nextList[1].pitch, 67);  // the note generated just before
}

TEST_F(Step, WeightedSumsAndOffsets) {
  Start("5C E D F");  // pitches 60 64 62 65, velocities 120
  g.rawFeedback = true;
  g.weights = {0.25f, 0.25f, 0.25f, 0.25f};
  g.pitchOffset = 2;
  Generate(0);
  EXPECT_EQ(g.nextList[0].pitch, 64);  // 62.75 + 2

  for (auto [weight, velocity] : {std::pair{0.25f, 100}, std::pair{0.125f, 64}}) {
    for (int k = 0; k < 4; ++k) g.currentList[k].velocity = 100;
    g.weights = {weight, weight, weight, weight};
    EXPECT_EQ(Generate(0).velocity, velocity);
  }
}

TEST_F(Step, NoWeightsNoNoiseGivesTheOffsets) {
  Start("C D");
  g.weights = {};
  g.rawFeedback = true;
  g.pitchOffset = 40;
  g.durationOffset = 6;
  CNote n = Generate(0);
  EXPECT_EQ(n.velocity, 64);  // a raw velocity of 0
  EXPECT_EQ(g.nextList[0], (CNote{40, 6, 0, 0, n.start}));
}

TEST_F(Step, RawFeedbackFoldsVelocityAndPitch) {
  struct Case {
    float rawVelocity;
    int played, kept;
  };
  const Case cases[] = {{128, 127, 115}, {140, 127, 127}, {141, 127, 115}, {-0.5f, 64, 0},
                        {-1.2f, 64, 12}, {99.5f, 100, 99}, {63.9f, 64, 63}};
  Start("C D");
  g.weights = {};
  g.rawFeedback = true;
  for (const Case& c : cases) {
    g.velocityOffset = c.rawVelocity;
    EXPECT_EQ(Generate(0).velocity, c.played) << c.rawVelocity;
    EXPECT_EQ(g.nextList[0].velocity, c.kept) << c.rawVelocity;
  }

  g.lowPitch = 60;
  g.highPitch = 67;
  g.pitchOffset = 75.3f;
  Generate(0);
  EXPECT_EQ(g.nextList[0].pitch, 61);  // 75 -> 68 -> 61
  g.durationOffset = -3.5f;
  Generate(0);
  EXPECT_EQ(g.nextList[0].duration, -3);  // the raw duration is kept as it is
}

TEST_F(Step, WithoutRawFeedbackTheHistoryIsTheNotePlayed) {
  Start("C D8 E");
  g.pitchNoise = 30;
  g.durationNoise = 9;
  for (int b = 0; b < 3; ++b) {
    CNote n = Generate(b);
    EXPECT_EQ(g.nextList[b], n);
  }
}

TEST_F(Step, OnlySixteenWindowNotesWeigh) {
  Start("C C C C C C C C C C C C C C C C 7C 7C 7C 7C");
  g.rawFeedback = true;
  g.weights.fill(1.0f / 16);
  Generate(0);
  EXPECT_EQ(g.nextList[0].pitch, 48);
}

TEST_F(Step, ExtremeSettingsStayBounded) {
  Start("C4 D4 E4 F4");
  g.weights.fill(1);
  g.pitchOffset = g.durationOffset = g.velocityOffset = 50;
  g.pitchNoise = g.durationNoise = g.velocityNoise = 100;
  for (bool raw : {true, false}) {
    g.rawFeedback = raw;
    for (int i = 0; i < 400; ++i) {
      CNote n;
      ASSERT_TRUE(g.NextNote(&n, false));
      ASSERT_LE(n.duration, kMaxDurationTicks + g.grid().bar);
      ASSERT_GE(n.duration, g.grid().unit);
      ASSERT_GE(n.pitch, g.lowPitch);
      ASSERT_LE(n.pitch, g.highPitch);
      ASSERT_EQ(n.velocity, 127);
    }
  }
}

// Weights that double every cycle, with Raw Feedback: each cycle's notes last exactly twice as
// long as the last cycle's, well past an hour a note, up to the longest note; from there every
// note is the longest note, until the track's clock would leave 32 bits and the track ends.
TEST_F(Step, RunawayFeedbackKeepsLongNotesExactlyUntilTheLongestNote) {
  Start("C4 D4 E4 F4");  // bar 16, unit 4; without meter bias a note is its raw duration
  g.weights[0] = 2;
  g.rawFeedback = true;
  int64_t want = 4, start = g.time;
  int notes = 0, longerThanAnHour = 0;
  CNote n;
  while (g.NextNote(&n, false)) {
    if (notes % 4 == 0) want = std::min<int64_t>(want * 2, kMaxDurationTicks);
    ASSERT_EQ(n.duration, want) << "note " << notes;
    ASSERT_EQ(n.start, start) << "note " << notes;
    start += n.duration;
    longerThanAnHour += n.duration > 3600'000 / kFastestSpeed;
    ++notes;
  }
  EXPECT_EQ(want, kMaxDurationTicks);
  EXPECT_GT(longerThanAnHour, 0);
  EXPECT_GT(start, CTrackGenerator::kMaxTime - kMaxDurationTicks - g.grid().bar);
  EXPECT_LE(start, CTrackGenerator::kMaxTime);
  EXPECT_EQ(g.time, start);
}

}  // namespace
}  // namespace velk

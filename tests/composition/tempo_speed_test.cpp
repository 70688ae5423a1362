// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/CompositionLimits.h"
#include "composition/CompositionModel.h"
#include "composition/TempoSpeed.h"
#include "files/CompositionBytes.h"

namespace velk {
namespace {

// The tempo bar's own range: it reaches below the slowest tempo, which clamps.
constexpr int kLowestBarPosition = 10;


TEST(TempoSpeed, EveryTempoTheBarSetsReopensAsSetAtTheNearestSpeed) {
  for (int position = kLowestBarPosition; position <= kMaxTempo; ++position) {
    SCOPED_TRACE(position);
    const int wanted = std::max(position, kMinTempo);
    CompositionModel model;
    model.SetTempo(position);
    const int set = TempoOfSpeed(model.speed());
    EXPECT_GE(set, kMinTempo);
    EXPECT_LE(set, kMaxTempo);
    if (wanted <= 130) {
      EXPECT_EQ(set, wanted);  // whole milliseconds still tell these apart
    }
    // No speed within the range shows a tempo nearer the one asked for.
    for (int32_t speed = kFastestSpeed; speed <= kSlowestSpeed; ++speed)
      if (TempoOfSpeed(speed) <= kMaxTempo) {
        EXPECT_LE(std::abs(set - wanted), std::abs(TempoOfSpeed(speed) - wanted));
      }

    // Saved, reopened and set again from what it shows, the tempo stays.
    const ReadResult read = ReadComposition(WriteComposition(model.ToComposition()));
    CompositionModel reopened;
    reopened.Take(read.composition);
    EXPECT_EQ(reopened.speed(), model.speed());
    EXPECT_EQ(TempoOfSpeed(reopened.speed()), set);
    reopened.SetTempo(set);
    EXPECT_EQ(reopened.speed(), model.speed());
  }
}

TEST(TempoSpeed, NamedTemposAndStoredSpeeds) {
  struct Case {
    int tempo;
    int32_t speed;
    int shown;
  };
  for (const Case& c : {Case{90, 166, 90},     // the default speed is unchanged
                        Case{160, 94, 160},    // once 93 ms, read back as 161
                        Case{400, 38, 395},    // once 37 ms, read back as 405
                        Case{20, 750, 20},
                        Case{5, 750, 20}}) {
    SCOPED_TRACE(c.tempo);
    EXPECT_EQ(SpeedOfTempo(c.tempo), c.speed);
    EXPECT_EQ(TempoOfSpeed(c.speed), c.shown);
  }
  // A stored speed plays as it always did; the tempo shown is the one it plays.
  EXPECT_EQ(TempoOfSpeed(37), 405);
  EXPECT_EQ(TempoOfSpeed(93), 161);
  EXPECT_EQ(TempoOfSpeed(0), 90);
  EXPECT_EQ(TempoOfSpeed(-3), 90);
}

TEST(TempoSpeed, EveryStepOfTheBarMovesTheWayAskedUntilTheEnds) {
  // One line at a time from the slowest to the fastest tempo and back: never stuck, never back.
  int tempo = kMinTempo;
  int steps = 0;
  for (int next; (next = TempoStep(tempo, tempo + 1)) != tempo; tempo = next, ++steps) {
    ASSERT_GT(next, tempo);
    ASSERT_EQ(TempoOfSpeed(SpeedOfTempo(next)), next);
  }
  EXPECT_EQ(tempo, 395);
  EXPECT_GT(steps, 100);
  for (int next; (next = TempoStep(tempo, tempo - 1)) != tempo; tempo = next) ASSERT_LT(next, tempo);
  EXPECT_EQ(tempo, kMinTempo);

  struct Case {
    int current, wanted, reached;
  };
  for (const Case& c : {Case{395, 405, 395},   // a page past the end stays at the fastest
                        Case{405, 406, 405},   // an old file's 405 is not slowed by a step up
                        Case{405, 404, 395},
                        Case{158, 159, 160},   // 159 has no speed of its own
                        Case{160, 159, 158},
                        Case{90, 100, 100},
                        Case{90, 90, 90},
                        Case{405, 405, 405}}) {
    SCOPED_TRACE(c.current * 1000 + c.wanted);
    EXPECT_EQ(TempoStep(c.current, c.wanted), c.reached);
  }
}

}  // namespace
}  // namespace velk

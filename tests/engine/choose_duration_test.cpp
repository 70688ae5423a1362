// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "EngineTestSupport.h"
#include "common/CompositionLimits.h"
#include "engine/MetricGrid.h"

namespace velk {
namespace {

using testing_support::ForceDraws;
using testing_support::Quiet;
using testing_support::Seed;

// The search walked one position at a time, exactly as musicians' intuition describes it: the
// reference the solved search must match.
MetricEnds WalkMetricEnds(int64_t e, int64_t rem, int64_t steps, int32_t unit, int32_t levels,
                          int32_t target) {
  MetricEnds r{-1, static_cast<int32_t>(e), -1, static_cast<int32_t>(e)};
  bool downDone = false, upDone = false;
  int64_t down = e, up = e;
  for (int64_t i = 0; i < steps; ++i) {
    if (!downDone && down > rem) {
      int32_t j = Strength(down, unit, levels);
      if (j > r.bestDown) {
        r.bestDown = j;
        r.endDown = static_cast<int32_t>(down);
        downDone = j >= target;
      }
    }
    if (!upDone && up > rem) {
      int32_t j = Strength(up, unit, levels);
      if (j > r.bestUp) {
        r.bestUp = j;
        r.endUp = static_cast<int32_t>(up);
        upDone = j >= target;
      }
    }
    down -= unit;
    up += unit;
  }
  return r;
}

TEST(MetricSearch, MatchesTheStepByStepWalk) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const int32_t unitShift = static_cast<int32_t>(rng() % 6);
    const int32_t levels = static_cast<int32_t>(rng() % 9);
    const int32_t unit = 1 << unitShift, bar = unit << levels;
    const int64_t rem = static_cast<int64_t>(rng() % static_cast<uint32_t>(bar / unit)) * unit;
    const int64_t q = (1 + rng() % 40) * static_cast<int64_t>(unit);
    const int32_t target = static_cast<int32_t>(rng() % static_cast<uint32_t>(levels + 1));
    const int64_t e = rem + q, steps = q / 2;
    MetricEnds want = WalkMetricEnds(e, rem, steps, unit, levels, target);
    MetricEnds got = SearchMetricEnds(e, rem, steps, unit, levels, target);
    ASSERT_EQ(got.bestDown, want.bestDown) << "e " << e << " rem " << rem << " unit " << unit;
    ASSERT_EQ(got.endDown, want.endDown) << "e " << e << " rem " << rem << " unit " << unit;
    ASSERT_EQ(got.bestUp, want.bestUp) << "e " << e << " rem " << rem << " unit " << unit;
    ASSERT_EQ(got.endUp, want.endUp) << "e " << e << " rem " << rem << " unit " << unit;
  }
}

TEST(MetricSearch, StrengthOfPositions) {
  // Bar 16, unit 2: 12 -> 1, 10 -> 0, 14 -> 0, 8 -> 2, 16 -> 3, 32 -> 3; off the grid: weak.
  const std::pair<int, int> cases[] = {{12, 1}, {10, 0}, {14, 0}, {8, 2}, {16, 3}, {32, 3}, {0, 3},
                                       {7, 0}, {9, 0}};
  for (auto [p, s] : cases) EXPECT_EQ(Strength(p, 2, 3), s) << p;
}

// Bar 16, unit 2, a note starting 4 ticks into the bar.
struct Duration : testing::Test {
  CTrackGenerator g;
  void SetUp() override {
    Quiet(g);
    g.Prepare(Seed("C2 D2 E4 F8"));
    g.time = 4;
  }
};

TEST_F(Duration, WorkedExampleLowBias) {
  g.meterBias = 0.4f;  // target level 0, 1 or 2 by the first draw
  ForceDraws(1, [](auto d) { return d[0] * 3 / 32767 == 0; });
  EXPECT_EQ(g.ChooseDuration(9.3f), 8);
  ForceDraws(1, [](auto d) { return d[0] * 3 / 32767 == 1; });
  EXPECT_EQ(g.ChooseDuration(9.3f), 8);
  ForceDraws(1, [](auto d) { return d[0] * 3 / 32767 == 2; });
  EXPECT_EQ(g.ChooseDuration(9.3f), 12);  // down finds 8, up the bar line 16, which is stronger
}

TEST_F(Duration, WorkedExampleHighBiasAndShortNotes) {
  g.meterBias = 0.7f;
  for (uint32_t s : {1u, 2u, 3u}) {
    SeedRandom(s);
    EXPECT_EQ(g.ChooseDuration(9.3f), 12);
    SeedRandom(s);
    EXPECT_EQ(g.ChooseDuration(1.2f), 2);
    SeedRandom(s);
    EXPECT_EQ(g.ChooseDuration(-40.0f), 2);
  }
}

TEST_F(Duration, StrongerEndWinsElseTheSecondDrawDecides) {
  g.meterBias = 0.5f;  // aims for a bar line
  g.time = 6;          // x = 6: e = 12, three steps: down 12 10 8, up 12 14 16
  ForceDraws(1, [](auto) { return true; });
  EXPECT_EQ(g.ChooseDuration(6.0f), 10);  // only up reaches the bar line

  g.time = 4;  // x = 16: e = 20, eight steps: down reaches the bar line 16, up the next one, 32
  ForceDraws(2, [](auto d) { return d[1] * 2 / 32767 == 0; });
  EXPECT_EQ(g.ChooseDuration(16.0f), 12);
  ForceDraws(2, [](auto d) { return d[1] * 2 / 32767 != 0; });
  EXPECT_EQ(g.ChooseDuration(16.0f), 28);
}

TEST_F(Duration, NoBiasKeepsTheRoundedDuration) {
  g.meterBias = 0;
  for (float x : {2.0f, 3.9f, 7.0f, 21.5f, 100.0f}) {
    int32_t q = 2 * static_cast<int32_t>(x / 2);
    EXPECT_EQ(g.ChooseDuration(x), q) << x;
  }
}

TEST(DurationGrid, UnitEqualToBarKeepsTheRoundedDuration) {
  CTrackGenerator g;
  Quiet(g);
  g.Prepare(Seed("C8"));
  g.meterBias = 1;
  g.time = 8;
  EXPECT_EQ(g.ChooseDuration(29.0f), 24);
}

// Long notes a melody can ask for are fitted exactly as the step-by-step search fits them: the cap
// on raw durations stays out of their way.
TEST(DurationGrid, LongNotesAreFittedUncapped) {
  CTrackGenerator g;
  Quiet(g);
  g.Prepare(Seed("C4 D4 E4 F4"));  // bar 16, unit 4, two levels
  const struct {
    float x;
    int32_t time;
  } cases[] = {{292.7f, 0},    {292.0f, 4},  {1000.0f, 8},  {3071.5f, 12},
               {40000.0f, 4},  {65536.0f, 0}, {71632.0f, 4}, {1e6f, 12},
               {static_cast<float>(kMaxDurationTicks - 1), 8},
               {static_cast<float>(kMaxDurationTicks), 4}};
  for (float bias : {0.0f, 0.3f, 1.0f}) {
    g.meterBias = bias;
    for (const auto& c : cases) {
      g.time = c.time;
      for (uint32_t s : {1u, 2u, 3u, 4u}) {
        // The reference: the draws, the rounding and the walk written out as musicians count.
        SeedRandom(s);
        const int32_t rem = c.time % 16;
        const int32_t q = 4 * static_cast<int32_t>(static_cast<float>(c.x / 4.0f));
        const int r = Random();
        const int32_t h = static_cast<int32_t>(2.0f * bias * 2.0f);
        int32_t level = bias < 0.5f ? std::min(r * (h + 1) / 32767, h) : 2;
        const MetricEnds ends = WalkMetricEnds(rem + q, rem, q / 2, 4, 2, level);
        int32_t end = ends.bestDown > ends.bestUp   ? ends.endDown
                      : ends.bestUp > ends.bestDown ? ends.endUp
                      : Random() * 2 / 32767 == 0   ? ends.endDown
                                                    : ends.endUp;
        SeedRandom(s);
        EXPECT_EQ(g.ChooseDuration(c.x), end - rem) << c.x << " bias " << bias << " seed " << s;
      }
    }
  }
}

TEST(DurationGrid, RawDurationsAreCappedAtTheLongestNote) {
  CTrackGenerator g;
  Quiet(g);
  g.Prepare(Seed("C4 D4 E4 F4"));  // bar 16, unit 4
  // Without meter bias the fitted duration is the raw one rounded down to the unit.
  const float bound = static_cast<float>(kMaxDurationTicks);
  const std::pair<float, int32_t> exact[] = {
      {71632.0f, 71632},
      {bound - 5, kMaxDurationTicks - 8},
      {bound - 1, kMaxDurationTicks - 4},
      {bound, kMaxDurationTicks},
      {bound + 1, kMaxDurationTicks},
      {bound + 4, kMaxDurationTicks},
      {bound * 2, kMaxDurationTicks}};
  for (auto [x, want] : exact) EXPECT_EQ(g.ChooseDuration(x), want) << std::fixed << x;

  for (float bias : {0.0f, 0.3f, 1.0f}) {
    g.meterBias = bias;
    for (int32_t time : {0, 4, 12, CTrackGenerator::kMaxTime - kMaxDurationTicks - 16}) {
      g.time = time;
      for (float x : {bound + 1, 1e9f, 3e38f, std::numeric_limits<float>::infinity()}) {
        const int32_t d = g.ChooseDuration(x);
        EXPECT_GE(d, kMaxDurationTicks - 16) << x;
        EXPECT_LE(d, kMaxDurationTicks + 16) << x;
        EXPECT_EQ(d % 4, 0);
      }
      EXPECT_EQ(g.ChooseDuration(std::numeric_limits<float>::quiet_NaN()) % 4, 0);
    }
  }
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/MetricGrid.h"

namespace velk {
namespace {

using testing_support::Quiet;
using testing_support::Seed;

// Totals map to bar measures. Both 0 and 8192 give a bar of 0.
TEST(BarMeasure, FromTheSeedTotal) {
  const std::pair<int64_t, int32_t> cases[] = {
      {4, 4},     {6, 4},       {7, 8},       {12, 8},      {13, 16},     {16, 16}, {24, 16},
      {25, 32},   {100, 128},   {5000, 4096}, {6145, 8192}, {10000, 2048}, {8192, 0}, {0, 0}};
  for (auto [total, bar] : cases) EXPECT_EQ(BarMeasure(total), bar) << "total " << total;
}

struct GridCase {
  const char* seed;
  int32_t barTicks, unitTicks;  // as measured from the seed
  int32_t bar, unit, levels;    // what the metric choices use
};

// Take "C4 D6": the shortest note is 4, but the total of 10 is no multiple of it, so the grid
// falls back to unit 2, levels 2 and bar 2 << 2 = 8.
TEST(MeasureSeed, RegularSeedsKeepTheirMeasuresOthersGetTheNearestGrid) {
  const GridCase cases[] = {
      {"C2 D2 E4 F8", 16, 2, 16, 2, 3},
      {"C4 D6 E6", 16, 4, 16, 4, 2},        // total a multiple of the unit: regular
      {"C4 D4 E2", 8, 2, 8, 2, 2},
      {"C1200 D1500", 2048, 1000, 2048, 4, 9},  // unit capped at 1000; 2700 = 4 * 675
      {"C0 D4 E4", 8, 0, 8, 4, 1},          // a 0-tick note
      {"C3 D3 E6", 8, 3, 8, 2, 2},          // shortest note no power of two
      {"C6", 4, 6, 4, 2, 1},
      {"C4 D6", 8, 4, 8, 2, 2},             // total not a multiple of the unit
      {"C4096 D4096", 0, 1000, 8192, 512, 4},  // no bit among 0..12 in the total
      {"C0", 0, 0, 16, 1, 4},               // nothing but silence
  };
  for (const GridCase& c : cases) {
    MetricGrid g = MeasureSeed(Seed(c.seed));
    EXPECT_EQ(g.barTicks, c.barTicks) << c.seed;
    EXPECT_EQ(g.unitTicks, c.unitTicks) << c.seed;
    EXPECT_EQ(g.bar, c.bar) << c.seed;
    EXPECT_EQ(g.unit, c.unit) << c.seed;
    EXPECT_EQ(g.levels, c.levels) << c.seed;
    EXPECT_EQ(g.bar, g.unit << g.levels) << c.seed;
  }
}

// Before Prepare, NextNote returns false. After Prepare, a null output also returns false and
// leaves noteIndex at 0.
TEST(TrackGenerator, ConstructedInactive) {
  CTrackGenerator g;
  CNote n;
  EXPECT_FALSE(g.NextNote(&n, false));
  EXPECT_EQ(g.barPhase, -1);
  EXPECT_EQ(g.highPitch, 127);
  g.Prepare(Seed("C D"));
  EXPECT_FALSE(g.NextNote(nullptr, false));
  EXPECT_EQ(g.noteIndex, 0);
}

// Seed notes start at the running sums 0, 8, 12 and 14. The total of 30 is where the first
// generated note starts, and time then moves on by its duration.
TEST(TrackGenerator, ReplaysTheSeedThenGenerates) {
  CTrackGenerator g;
  g.Prepare(Seed("5C8F, Eb4 G#2P; 3A16M"));
  EXPECT_EQ(g.order, 4);
  EXPECT_EQ(g.barTicks, 32);  // total 30
  EXPECT_EQ(g.unitTicks, 2);
  const CNote expected[] = {{60, 8, 127, 0, 0}, {63, 4, 127, 0, 8}, {68, 2, 64, 0, 12},
                            {45, 16, 100, 0, 14}};
  for (const CNote& e : expected) {
    CNote n;
    ASSERT_TRUE(g.NextNote(&n, false));
    EXPECT_EQ(n, e);
  }
  CNote n;
  ASSERT_TRUE(g.NextNote(&n, false));
  EXPECT_EQ(n.start, 30);
  EXPECT_EQ(g.time, 30 + n.duration);
}

// In seed-only mode, NextNote returns false once the 4 seed notes are out, and further calls leave
// noteIndex at 4.
TEST(TrackGenerator, SeedOnlyStopsAfterTheSeed) {
  CTrackGenerator g;
  g.Prepare(Seed("C D E F"));
  CNote n;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(g.NextNote(&n, true));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(g.NextNote(&n, true));
  EXPECT_EQ(g.noteIndex, 4);
}

// Prepare resets time, noteIndex and the history to the new seed even after 10 notes, so the first
// note is that seed's G at start 0.
TEST(TrackGenerator, PreparingAgainStartsOver) {
  CTrackGenerator g;
  g.Prepare(Seed("C D E"));
  Quiet(g);
  g.durationOffset = 4;
  CNote n;
  for (int i = 0; i < 10; ++i) g.NextNote(&n, false);
  g.Prepare(Seed("G8 A"));
  EXPECT_EQ(g.time, 0);
  EXPECT_EQ(g.noteIndex, 0);
  EXPECT_EQ(g.nextList.count(), 2);
  ASSERT_TRUE(g.NextNote(&n, false));
  EXPECT_EQ(n, (CNote{55, 8, 120, 0, 0}));
}

// With a single position, the history holds exactly the note just made. Starts advance by 8 with
// every note.
TEST(TrackGenerator, OneNoteSeedSwapsTheHistoryAfterEveryNote) {
  CTrackGenerator g;
  g.Prepare(Seed("E8"));
  Quiet(g);
  CNote n;
  ASSERT_TRUE(g.NextNote(&n, false));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(g.NextNote(&n, false));
    EXPECT_EQ(g.currentList[0], n);  // the note just generated is the next one's history
    EXPECT_EQ(n.start, 8 * (i + 1));
  }
}

// Each note lasts 8 ticks: position 0 runs 16..24 and position 1 runs 24..32, ending on the bar
// line, which sets barPhase to 0. The next note skips positions 2 and 3, so noteIndex is 9 after
// it: 4 seed notes, 2 generated, 2 skipped, 1 more.
TEST(TrackGenerator, BarBoundRestartsTheCycleAfterABarLine) {
  CTrackGenerator g;
  g.Prepare(Seed("C D E F"));  // bar 16, unit 4
  Quiet(g);
  g.durationOffset = 4;  // every generated note 4 ticks longer than its model
  g.barBound = true;
  CNote n;
  for (int i = 0; i < 4; ++i) g.NextNote(&n, false);
  ASSERT_TRUE(g.NextNote(&n, false));  // position 0: 16..24
  EXPECT_EQ(g.barPhase, -1);
  ASSERT_TRUE(g.NextNote(&n, false));  // position 1: 24..32, ends on the bar line
  EXPECT_EQ(n.start + n.duration, 32);
  EXPECT_EQ(g.barPhase, 0);
  ASSERT_TRUE(g.NextNote(&n, false));  // positions 2 and 3 skipped
  EXPECT_EQ(g.noteIndex, 9);
  EXPECT_EQ(n.pitch, 48);  // modelled on position 0 of the seed again
  EXPECT_EQ(n.start, 32);
}

// Position 0 runs 16..28 and position 1 runs 28..36, crossing 32 by 4 ticks, so barPhase is 1. The
// following note jumps to position 1 of a later cycle, D at pitch 50, and leaves noteIndex at 8.
TEST(TrackGenerator, BarBoundAfterACrossedBarLineTakesPositionOne) {
  CTrackGenerator g;
  g.Prepare(Seed("C8 D4 E4"));  // bar 16, unit 4
  Quiet(g);
  g.durationOffset = 4;
  g.barBound = true;
  CNote n;
  for (int i = 0; i < 3; ++i) g.NextNote(&n, false);
  g.NextNote(&n, false);  // position 0: 16..28
  g.NextNote(&n, false);  // position 1: 28..36 crosses 32
  EXPECT_EQ(g.barPhase, 1);
  ASSERT_TRUE(g.NextNote(&n, false));  // position 2 skipped: position 1 of the next cycle
  EXPECT_EQ(g.noteIndex, 8);
  EXPECT_EQ(n.pitch, 50);
}

// With order 1, barPhase can never become 1 even though 10-tick notes cross the 4-tick bars, and
// the history keeps its single note.
TEST(TrackGenerator, BarBoundWithOneNoteSeedKeepsItsOnlyPosition) {
  CTrackGenerator g;
  g.Prepare(Seed("C6"));  // grid: bar 4, unit 2; notes of 10 cross bar lines
  Quiet(g);
  g.durationOffset = 4;
  g.barBound = true;
  CNote n;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(g.NextNote(&n, false));
    EXPECT_NE(g.barPhase, 1);
    EXPECT_EQ(g.currentList.count(), 1);
  }
}

// With seedLoop on, every cycle after the first starts from the seed's pitches and durations,
// whatever the noise produced.
TEST(TrackGenerator, SeedLoopStartsEveryCycleFromTheSeed) {
  CTrackGenerator g;
  g.Prepare(Seed("C D8 E G2"));
  Quiet(g);
  g.pitchNoise = 12;
  g.durationNoise = 8;
  g.seedLoop = true;
  CNote n;
  for (int i = 0; i < 4 * 6; ++i) {
    ASSERT_TRUE(g.NextNote(&n, false));
    if (i >= 4 && g.noteIndex % 4 == 0) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g.currentList[k].pitch, g.seedList[k].pitch);
        EXPECT_EQ(g.currentList[k].duration, g.seedList[k].duration);
      }
    }
  }
}

// Near kMaxTime, NextNote refuses the note rather than let the clock wrap. A noteIndex just below
// 1 << 30 wraps to an even value below that limit, so the cycle position of the two-note seed
// follows on from the odd index before it.
TEST(TrackGenerator, ClockNeverOverflows) {
  CTrackGenerator g;
  g.Prepare(Seed("C D"));
  Quiet(g);
  CNote n;
  g.NextNote(&n, false);
  g.NextNote(&n, false);
  g.time = CTrackGenerator::kMaxTime - 10;
  EXPECT_FALSE(g.NextNote(&n, false));
  g.time = 100;
  g.noteIndex = (1 << 30) - 1;
  ASSERT_TRUE(g.NextNote(&n, false));
  EXPECT_LT(g.noteIndex, 1 << 30);
  EXPECT_EQ(g.noteIndex % 2, 0);
}

}  // namespace
}  // namespace velk

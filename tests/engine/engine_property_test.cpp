// SPDX-License-Identifier: GPL-3.0-or-later
// Many seeds, regular or not, under many live settings, extreme ones included: whatever the
// settings, every note must be playable and cost a bounded amount of work.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "EngineTestSupport.h"
#include "common/CompositionLimits.h"
#include "harmony/HarmonyTable.h"

namespace velk {
namespace {

// Builds a seed of 1 to 24 tokens. Each token is a letter in either case and may carry a leading
// digit (one time in three), a sharp or flat (one in four), a duration (one in two) and a velocity
// letter (one in four). The durations include 0, odd ticks and values up to 8192, so grids without
// a power-of-two unit and very long bars get exercised.
std::string RandomSeedText(std::mt19937& rng) {
  static const char* kLetters = "CDEFGABcdefgab";
  static const int kDurations[] = {0, 1, 2, 3, 4, 6, 8, 16, 12, 32, 5, 1000, 4096, 8192};
  std::string text;
  const int notes = 1 + static_cast<int>(rng() % 24);
  for (int i = 0; i < notes; ++i) {
    if (rng() % 3 == 0) text += static_cast<char>('1' + rng() % 8);
    text += kLetters[rng() % 14];
    if (rng() % 4 == 0) text += rng() % 2 ? "#" : "b";
    if (rng() % 2) text += std::to_string(kDurations[rng() % 14]);
    if (rng() % 4 == 0) text += "FMP"[rng() % 3];
    text += ' ';
  }
  return text;
}

float Uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// One configuration in four is extreme: every weight is 1, noise is at 100 and the offsets sit at
// their ends. Otherwise two weights in three are 0. meterBias is exactly 1 one time in five. The
// pitch range comes from the min and max of two draws, so it can be a single pitch.
void RandomSettings(std::mt19937& rng, CTrackGenerator& g) {
  const bool extreme = rng() % 4 == 0;
  for (float& w : g.weights) w = extreme ? 1.0f : (rng() % 3 ? 0.0f : Uniform(rng, 0, 1));
  g.chordBias = Uniform(rng, 0, 1);
  g.meterBias = rng() % 5 == 0 ? 1.0f : Uniform(rng, 0, 1);
  g.pitchOffset = extreme ? 50.0f : Uniform(rng, -50, 50);
  g.durationOffset = extreme ? 50.0f : Uniform(rng, -50, 50);
  g.velocityOffset = extreme ? -50.0f : Uniform(rng, -50, 50);
  g.pitchNoise = extreme ? 100.0f : Uniform(rng, 0, 100);
  g.durationNoise = extreme ? 100.0f : Uniform(rng, 0, 100);
  g.velocityNoise = extreme ? 100.0f : Uniform(rng, 0, 100);
  g.barBound = rng() % 2;
  g.seedLoop = rng() % 3 == 0;
  g.rawFeedback = rng() % 2;
  const int a = static_cast<int>(rng() % 128), b = static_cast<int>(rng() % 128);
  g.lowPitch = std::min(a, b);
  g.highPitch = std::max(a, b);
}

// The five harmony texts are cycled through: an empty one, keyed ones and one with a repeat count
// of a million.
TEST(EngineProperty, EveryNoteIsPlayableAndCheap) {
  const char* harmonies[] = {"", "&G G*32 D7 Em*16 C+7", "&Eb Cm7*24 F7 Bb+7*48", "C5*3 F#*5",
                             "&F#m C#7*1000000 Bb*1"};
  std::mt19937 rng(20261216);
  SeedRandom(1);
  int64_t generated = 0;
  int maxWork = 0;
  for (int config = 0; config < 600; ++config) {
    HarmonyTable harmony;
    ASSERT_TRUE(harmony.Parse(harmonies[config % 5]));
    CNoteList seed;
    std::string text = RandomSeedText(rng);
    seed.ParseSeed(text);
    // A seed that parses to no notes skips its configuration, so fewer than 600 may run.
    if (seed.count() == 0) continue;

    CTrackGenerator g;
    g.harmony = &harmony;
    g.Prepare(seed);
    RandomSettings(rng, g);
    const MetricGrid& grid = g.grid();
    // Every grid must keep bar = unit << levels, however irregular the seed.
    ASSERT_EQ(grid.bar, grid.unit << grid.levels) << text;

    // Each note must start where the one before it ended, counting from 0 through the seed replay.
    int32_t expectedStart = 0;
    CNote n;
    // The first seed.count() calls replay the seed; only later notes are checked.
    for (int i = 0; i < seed.count(); ++i) {
      ASSERT_TRUE(g.NextNote(&n, false));
      expectedStart += n.duration;
    }
    for (int i = 0; i < 200; ++i) {
      // Settings change while playing.
      if (i % 50 == 25) RandomSettings(rng, g);
      ASSERT_TRUE(g.NextNote(&n, false)) << text;
      ++generated;
      ASSERT_EQ(n.start, expectedStart) << text;
      expectedStart += n.duration;
      ASSERT_GE(n.velocity, 64) << text;
      ASSERT_LE(n.velocity, 127) << text;
      ASSERT_GE(n.duration, grid.unit) << text;
      // The fitted end may pass the capped raw duration by up to one bar.
      ASSERT_LE(n.duration, kMaxDurationTicks + grid.bar) << text;
      ASSERT_EQ(n.start % grid.unit, 0) << text;  // generated notes stay on the grid
      ASSERT_GE(n.pitch, g.lowPitch) << text;
      ASSERT_LE(n.pitch, g.highPitch) << text;
      // The bar phase must stay inside the cycle of seed positions.
      ASSERT_LT(g.barPhase, g.order) << text;
      maxWork = std::max(maxWork, g.lastStepWork());
    }
  }
  // At most 600 × 200 = 120000 notes can be made, so no more than 100 configurations may be
  // skipped.
  EXPECT_GE(generated, 100000);
  // Two metric searches over at most 14 levels and two scans of an octave, however far apart
  // the bar lines are and however large the raw values grow.
  EXPECT_LE(maxWork, 2 * 14 + 12 + 12);
}

}  // namespace
}  // namespace velk

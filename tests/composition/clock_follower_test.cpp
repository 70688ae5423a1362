// SPDX-License-Identifier: GPL-3.0-or-later
// The tempo read from a MIDI clock's pulses: steady under jitter, following real changes.
#include <gtest/gtest.h>

#include "composition/ClockFollower.h"

namespace velk {
namespace {

// Feeds pulses at bpm from ms with jitter(n) added to each, returning every tempo change read.
std::vector<int> Feed(ClockFollower& clock, double bpm, int pulses, double* ms,
                      double (*jitter)(int) = [](int) { return 0.0; }) {
  std::vector<int> changes;
  const double interval = 60000.0 / (24 * bpm);
  for (int n = 0; n < pulses; ++n) {
    if (auto t = clock.Pulse(*ms + jitter(n))) changes.push_back(*t);
    *ms += interval;
  }
  return changes;
}

TEST(ClockFollower, ASteadyClockGivesOneSteadyTempoWhateverTheJitter) {
  for (double bpm : {40.0, 90.0, 120.0, 200.0}) {
    ClockFollower clock;
    double ms = 1000;
    // Nothing before a quarter note's pulses.
    EXPECT_TRUE(Feed(clock, bpm, 24, &ms).empty());
    EXPECT_EQ(Feed(clock, bpm, 1, &ms), std::vector<int>{static_cast<int>(bpm)}) << bpm;
    // A millisecond early, then late, as badly as it can be, and at random.
    EXPECT_TRUE(Feed(clock, bpm, 24 * 60, &ms, [](int n) { return n % 2 ? 1.0 : -1.0; }).empty()) << bpm;
    EXPECT_TRUE(Feed(clock, bpm, 24 * 60, &ms, [](int n) { return ((n * 7919) % 201 - 100) / 100.0; }).empty())
        << bpm;
    EXPECT_EQ(clock.tempo(), static_cast<int>(bpm));
  }
}

TEST(ClockFollower, FollowsAChangeAndStartsOverAfterAPause) {
  ClockFollower clock;
  double ms = 0;
  Feed(clock, 120, 100, &ms);
  const std::vector<int> changes = Feed(clock, 130, 24 * 8, &ms);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), 130);
  EXPECT_LE(changes.size(), 10u);  // through the tempos between, not back and forth
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_GT(changes[i], changes[i - 1]);
  ms += 5000;  // the clock stopped and came back at another tempo
  EXPECT_EQ(Feed(clock, 90, 25, &ms), std::vector<int>{90});
  clock.Reset();
  EXPECT_FALSE(clock.tempo());
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Random.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace velk {
namespace {

// The pinned generator gives the classic C library sequence, so a seed composes the same music
// everywhere.
TEST(Random, KnownSequenceForSeedOne) {
  SeedRandom(1);
  EXPECT_EQ(Random(), 41);
  EXPECT_EQ(Random(), 18467);
  EXPECT_EQ(Random(), 6334);
  EXPECT_EQ(Random(), 26500);
}

TEST(Random, ReseedingRepeatsAndStaysInRange) {
  SeedRandom(123456789u);
  int first[100];
  for (int& v : first) {
    v = Random();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandomMax);
  }
  SeedRandom(123456789u);
  for (int v : first) EXPECT_EQ(Random(), v);
}

// Starts within one second must compose different music.
TEST(Random, FreshSeedsDifferWithinASecond) {
  const uint32_t a = FreshSeed(), b = FreshSeed(), c = FreshSeed();
  EXPECT_FALSE(a == b && b == c);
  const uint32_t used = SeedRandomFromClock();
  const int next = Random();
  SeedRandom(used);
  EXPECT_EQ(Random(), next);
}

std::vector<int> Draw(int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(Random());
  return out;
}

std::vector<int> AloneFromSeed(uint32_t seed, int count) {
  SeedRandom(seed);
  return Draw(count);
}

// Two players in one process, drawing in turns on one thread, each compose what they would alone.
TEST(RandomScope, InterleavedStatesMatchEachAlone) {
  const std::vector<int> a_alone = AloneFromSeed(5, 50), b_alone = AloneFromSeed(77, 50);
  RandomState a, b;
  { RandomScope scope(a); SeedRandom(5); }
  { RandomScope scope(b); SeedRandom(77); }
  std::vector<int> a_seen, b_seen;
  for (int i = 0; i < 50; ++i) {
    { RandomScope scope(a); a_seen.push_back(Random()); }
    { RandomScope scope(b); b_seen.push_back(Random()); b_seen.push_back(Random()); }
  }
  EXPECT_EQ(a_seen, a_alone);
  b_seen.resize(50);
  // b drew twice per turn: its first 50 results must still be its own sequence.
  EXPECT_EQ(b_seen, b_alone);
}

// Inner scopes hand the source back to the outer one, and the last back to the process state,
// which scoped draws and seeds leave untouched.
TEST(RandomScope, NestsAndRestores) {
  SeedRandom(1);
  EXPECT_EQ(Random(), 41);
  RandomState outer, inner;
  {
    RandomScope o(outer);
    SeedRandom(9);
    const std::vector<int> outer_first = Draw(3);
    {
      RandomScope i(inner);
      const uint32_t used = SeedRandomFromClock();
      EXPECT_EQ(inner.value, used);
      Draw(10);
    }
    const std::vector<int> outer_next = Draw(3);
    std::vector<int> outer_all = outer_first;
    outer_all.insert(outer_all.end(), outer_next.begin(), outer_next.end());
    EXPECT_EQ(outer_all, AloneFromSeed(9, 6));  // AloneFromSeed runs in outer's scope too
  }
  EXPECT_EQ(Random(), 18467);
  EXPECT_EQ(Random(), 6334);
}

// A plugin's audio thread holding a scope leaves the window's thread on the process state.
TEST(RandomScope, ScopeOnAnotherThreadLeavesThisThreadAlone) {
  SeedRandom(1);
  RandomState theirs;
  theirs.value = 500;
  std::latch opened(1), checked(1);
  std::vector<int> their_draws;
  std::thread other([&] {
    RandomScope scope(theirs);
    opened.count_down();
    checked.wait();
    their_draws = Draw(4);
  });
  opened.wait();
  EXPECT_EQ(Random(), 41);
  SeedRandom(1);
  EXPECT_EQ(Random(), 41);
  EXPECT_EQ(theirs.value, 500u);
  checked.count_down();
  other.join();
  EXPECT_EQ(Random(), 18467);
  EXPECT_EQ(their_draws, AloneFromSeed(500, 4));
}

}  // namespace
}  // namespace velk

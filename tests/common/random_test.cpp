// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Random.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velk

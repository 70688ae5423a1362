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

}  // namespace
}  // namespace velk

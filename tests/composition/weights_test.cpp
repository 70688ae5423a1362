// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>

#include "composition/TrackSettings.h"
#include "composition/Weights.h"

namespace velk {
namespace {

// One Normalize case: weights before, how many are in use, the held index or none, and the weights
// expected after.
struct NormalizeCase {
  const char* name;
  WeightValues before;
  int inUse;
  std::optional<int> held;
  WeightValues after;
};

void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.name; }

class NormalizeWeightValues : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeWeightValues, Examples) {
  const NormalizeCase& c = GetParam();
  WeightValues w = c.before;
  // Normalize works in place on the array, not on TrackSettings.
  Normalize(w, c.inUse, c.held);
  EXPECT_EQ(w, c.after);
}

// Stands for "nothing held" in the rows below.
constexpr std::nullopt_t kNone = std::nullopt;

// The rows show the rule. In-use weights are scaled to sum to 100 and rounded, and the rounding
// difference goes to the largest share, the later one on a tie ({50, 50, 50}: 33, 33, 34). A held
// weight keeps its value, and the others share the rest in proportion, or equally if all are zero.
// A held index outside those in use counts as none. An in-use count over 16 is cut to 16: 10 / 160
// of 100 is 6.25, so 6 each, and the last gets 6 + 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeWeightValues,
    testing::Values(
        NormalizeCase{"equal shares, remainder to the last", {50, 50, 50}, 3, kNone, {33, 33, 34}},
        // The remainder goes to the largest share, not to the last index...
        NormalizeCase{"largest share first", {3, 1, 1, 1}, 4, kNone, {49, 17, 17, 17}},
        // ...and among equal largest shares to the later one.
        NormalizeCase{"tie among largest", {2, 2, 2, 1}, 4, kNone, {29, 29, 28, 14}},
        NormalizeCase{"held keeps its value", {100, 30, 0, 0}, 4, 1, {70, 30, 0, 0}},
        NormalizeCase{"held at 100 empties the others", {20, 100, 30}, 3, 1, {0, 100, 0}},
        NormalizeCase{"all others zero share the rest", {80, 0, 0, 0}, 4, 0, {80, 7, 7, 6}},
        NormalizeCase{"all zero, nothing held", {0, 0, 0}, 3, kNone, {33, 33, 34}},
        NormalizeCase{"one in use and held", {40}, 1, 0, {100}},
        NormalizeCase{"one in use, nothing held", {40}, 1, kNone, {100}},
        NormalizeCase{"held beyond those in use",
                      {20, 20, 0, 0, 0, 30}, 2, 5, {50, 50, 0, 0, 0, 30}},
        NormalizeCase{"weights beyond those in use untouched",
                      {30, 30, 77, 5}, 2, kNone, {50, 50, 77, 5}},
        NormalizeCase{"none in use", {40, 10, 5}, 0, kNone, {40, 10, 5}},
        NormalizeCase{"none in use, held", {40, 10, 5}, 0, 0, {40, 10, 5}},
        NormalizeCase{"negative held index is none", {50, 50, 50}, 3, -1, {33, 33, 34}},
        NormalizeCase{"more in use than weights",
                      {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 20, kNone,
                      {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 10}},
        // Each of 14 shares of 7 rounds from 0.5 up to 1: the last takes the whole overshoot.
        NormalizeCase{"rounding overshoot",
                      {93, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 15, 0,
                      {93, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -6}}));

// 93 is held, and fourteen 5s share 7: each rounds up to 1, and the last takes 1 - 14 = -6. On
// write-back, value 1 becomes position 99, and -6 is limited to value 0, position 100.
TEST(Weights, WritingBackLimitsValuesToTheBar) {
  TrackSettings s;
  s.weightsInUse = 15;
  s.sliders[WeightSlider(0)] = 7;  // 93
  for (int j = 1; j < 15; ++j) s.sliders[static_cast<size_t>(WeightSlider(j))] = 95;
  NormalizeWeights(s, 0);
  EXPECT_EQ(s.sliders[WeightSlider(0)], 7);
  EXPECT_EQ(s.sliders[WeightSlider(1)], 99);
  EXPECT_EQ(s.sliders[WeightSlider(14)], 100);
}

TEST(Weights, ClearPutsAllWeightOnTheFirstAndTouchesNothingElse) {
  TrackSettings s;
  for (int j = 0; j < kWeightSliderCount; ++j) s.sliders[static_cast<size_t>(WeightSlider(j))] = 37;
  s.sliders[kSliderPC] = 3;
  s.weightsInUse = 4;
  ClearWeights(s);
  // All weights other than the first become 0; the PC slider and weightsInUse are left alone.
  EXPECT_EQ(WeightValuesOf(s), (WeightValues{100}));
  EXPECT_EQ(s.sliders[kSliderPC], 3);
  EXPECT_EQ(s.weightsInUse, 4);
}

TEST(Weights, CheckingAutoNormalisesFirst) {
  TrackSettings s;
  s.weightsInUse = 3;
  SetWeightValues(s, {50, 50, 50});
  // Turning auto on normalises with nothing held ({50, 50, 50} becomes 33, 33, 34); turning it off
  // leaves the values as set.
  SetAutoNormalize(s, true);
  EXPECT_TRUE(s.autoNormalize);
  EXPECT_EQ(WeightValuesOf(s), (WeightValues{33, 33, 34}));

  SetWeightValues(s, {50, 50, 50});
  SetAutoNormalize(s, false);
  EXPECT_FALSE(s.autoNormalize);
  EXPECT_EQ(WeightValuesOf(s), (WeightValues{50, 50, 50}));
}

}  // namespace
}  // namespace velk

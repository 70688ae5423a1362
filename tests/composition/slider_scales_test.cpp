// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/TrackGenerator.h"
#include "composition/SliderScales.h"
#include "composition/TrackSettings.h"

namespace velk {
namespace {

// Default positions rendered in slider order: volume, the four centred and four range scales, then
// the 16 weights, with weight 0 at 100 and the rest at 0.
TEST(SliderScales, NewPanelShowsTheDefaultValues) {
  const TrackSettings s;
  const std::vector<std::string> want = {"100",  "50", "40",  "0.00", "1.69", "0.00", "1.69",
                                         "0.00", "1.69", "100", "0",    "0",    "0",    "0",
                                         "0",    "0",    "0",   "0",    "0",    "0",    "0",
                                         "0",    "0",    "0",   "0"};
  std::vector<std::string> shown;
  for (int k = 0; k < kSliderCount; ++k)
    shown.push_back(SliderText(k, s.sliders[static_cast<size_t>(k)]));
  EXPECT_EQ(shown, want);
  EXPECT_EQ(s.volume(), 100);
}

TEST(SliderScales, NewPanelSettings) {
  const TrackSettings s;
  EXPECT_EQ(s.program, 0);
  EXPECT_TRUE(s.rawFeedback);
  // Only rawFeedback starts on; the other four flags start off.
  EXPECT_FALSE(s.mute || s.autoNormalize || s.barBound || s.seedLoop);
  EXPECT_EQ(s.firstRange, 84);
  EXPECT_EQ(s.secondRange, 24);
  EXPECT_EQ(s.weightsInUse, 0);
}

TEST(SliderScales, Labels) {
  std::vector<std::string> labels;
  for (int k = 0; k < kSliderCount; ++k) labels.emplace_back(SliderLabel(k));
  EXPECT_EQ(labels, (std::vector<std::string>{"Vol", "H",  "R",  "PC", "PR", "DC", "DR",
                                              "VC",  "VR", "0",  "1",  "2",  "3",  "4",
                                              "5",   "6",  "7",  "8",  "9",  "10", "11",
                                              "12",  "13", "14", "15"}));
  // Indices outside 0..kSliderCount-1 have an empty label.
  EXPECT_EQ(SliderLabel(-1), "");
  EXPECT_EQ(SliderLabel(kSliderCount), "");
}

// One slider position with its expected text and exact float.
struct ScaleCase {
  int k;
  int32_t p;
  const char* text;
  float value;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << "slider " << c.k << " at " << c.p;
}

class SliderScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(SliderScale, ValueAndText) {
  const ScaleCase& c = GetParam();
  // The text is rounded for display, but the value is compared bit for bit below.
  EXPECT_EQ(SliderText(c.k, c.p), c.text);
  // Exact: the generator must receive the same bits on every build.
  EXPECT_EQ(SliderValue(c.k, c.p), c.value);
}

// The rows fit these scales. Vol is 100 - p. H, R and the weights are (100 - p) / 100, shown as
// percentages. PC, DC and VC are signed (50 - p)² / 50: at p = 2, 48² = 2304 and 2304 / 50 =
// 46.08. PR, DR and VR are (100 - p)² / 100: at p = 87, 13² / 100 = 1.69.
INSTANTIATE_TEST_SUITE_P(
    Positions, SliderScale,
    testing::Values(
        ScaleCase{kSliderVol, 0, "100", 100.0f}, ScaleCase{kSliderVol, 30, "70", 70.0f},
        ScaleCase{kSliderVol, 100, "0", 0.0f},
        ScaleCase{kSliderH, 0, "100", 1.0f}, ScaleCase{kSliderR, 100, "0", 0.0f},
        // (100 - p) / 100 rounded once from double: 0.99 stored, not 99 * 0.01f.
        ScaleCase{kSliderH, 1, "99", 0x1.fae148p-1f},
        ScaleCase{WeightSlider(7), 1, "99", 0x1.fae148p-1f},
        ScaleCase{WeightSlider(15), 25, "75", 0.75f},
        ScaleCase{kSliderPC, 0, "50.00", 50.0f}, ScaleCase{kSliderPC, 100, "-50.00", -50.0f},
        ScaleCase{kSliderPC, 49, "0.02", 0x1.47ae14p-6f},
        ScaleCase{kSliderPC, 51, "-0.02", -0x1.47ae14p-6f},
        ScaleCase{kSliderDC, 50, "0.00", 0.0f},
        // The centred square in double, stored once: 46.08 from p = 2, mirrored at p = 98.
        ScaleCase{kSliderVC, 2, "46.08", 0x1.70a3d8p+5f},
        ScaleCase{kSliderVC, 98, "-46.08", -0x1.70a3d8p+5f},
        ScaleCase{kSliderPR, 0, "100.00", 100.0f}, ScaleCase{kSliderPR, 100, "0.00", 0.0f},
        ScaleCase{kSliderDR, 87, "1.69", 1.69f},
        ScaleCase{kSliderVR, 13, "75.69", 0x1.2ec29p+6f},
        // Positions outside the bar read as its nearest end.
        ScaleCase{kSliderPC, -5, "50.00", 50.0f}, ScaleCase{kSliderVol, 250, "0", 0.0f}));

// Past the last slider there is no text and the value is 0.
TEST(SliderScales, OutOfRangeSliderHasNoText) {
  EXPECT_EQ(SliderText(-1, 50), "");
  EXPECT_EQ(SliderText(kSliderCount, 50), "");
  EXPECT_EQ(SliderValue(kSliderCount, 0), 0.0f);
}

TEST(SliderScales, TypedValuesTakeTheNearestPosition) {
  struct Typed {
    int k;
    const char* text;
    std::optional<int32_t> position;
  };
  // Typed text is trimmed of spaces and a trailing %, may carry a sign, and clamps past either
  // end. Trailing junk or nan gives nullopt. PC "12" takes 26, not 25: 24² / 50 = 11.52 is 0.48
  // away, and 25² / 50 = 12.5 is 0.5 away.
  const Typed cases[] = {
      {kSliderVol, "70", 30},          {kSliderVol, " 70 % ", 30},  {kSliderVol, "+100", 0},
      {kSliderVol, "250", 0},          {kSliderVol, "-5", 100},     {kSliderVol, "69.6", 30},
      {kSliderH, "99", 1},             {WeightSlider(15), "75", 25},
      {kSliderPC, "-50", 100},         {kSliderPC, "0.02", 49},     {kSliderPC, "12", 26},
      {kSliderVC, "46.08", 2},         {kSliderVC, "-1000", 100},   {kSliderPR, "1.69", 87},
      {kSliderDR, "0", 100},           {kSliderVR, "75.7", 13},
      // No number: the box keeps the value in force.
      {kSliderVol, "", std::nullopt},  {kSliderVol, "ten", std::nullopt},
      {kSliderVol, "7x", std::nullopt}, {kSliderPC, "nan", std::nullopt},
      {kSliderCount, "5", std::nullopt},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " on slider " + std::to_string(c.k));
    EXPECT_EQ(SliderPositionFromText(c.k, c.text), c.position);
  }
  // What a box shows reads back as its own position, on every scale.
  for (int k = 0; k < kSliderCount; ++k)
    for (int32_t p = kSliderTop; p <= kSliderBottom; ++p)
      ASSERT_EQ(SliderValue(k, *SliderPositionFromText(k, SliderText(k, p))), SliderValue(k, p))
          << "slider " << k << " at " << p;
}

// Every float the sliders can drive, in slider order 1..24, to see which one a write touched.
std::vector<float> DrivenFields(const CTrackGenerator& g) {
  // Index k - 1 holds slider k's field, because volume (slider 0) drives no generator float:
  // chordBias is H, meterBias is R, and the weights follow from slider 9.
  std::vector<float> f = {g.chordBias,      g.meterBias,     g.pitchOffset,    g.pitchNoise,
                          g.durationOffset, g.durationNoise, g.velocityOffset, g.velocityNoise};
  f.insert(f.end(), g.weights.begin(), g.weights.end());
  return f;
}

TEST(SliderScales, EachSliderWritesOnlyItsOwnField) {
  for (int k = kSliderH; k < kSliderCount; ++k) {
    SCOPED_TRACE(k);
    CTrackGenerator g;
    std::vector<float> want = DrivenFields(g);
    // Position 10 gives a nonzero value on every scale, so a write is visible against the default
    // fields.
    EXPECT_TRUE(WriteSliderValue(k, 10, g));
    want[static_cast<size_t>(k - 1)] = SliderValue(k, 10);
    EXPECT_EQ(DrivenFields(g), want);
    EXPECT_NE(SliderValue(k, 10), 0.0f);  // the write is visible
  }
}

// Volume and indices outside the range return false, have no field pointer, and leave every driven
// float as it was.
TEST(SliderScales, VolumeAndUnknownSlidersDriveNoGeneratorField) {
  CTrackGenerator g;
  const std::vector<float> before = DrivenFields(g);
  EXPECT_FALSE(WriteSliderValue(kSliderVol, 10, g));
  EXPECT_FALSE(WriteSliderValue(kSliderCount, 10, g));
  EXPECT_FALSE(WriteSliderValue(-1, 10, g));
  EXPECT_EQ(SliderField(kSliderVol, g), nullptr);
  EXPECT_EQ(DrivenFields(g), before);
}

}  // namespace
}  // namespace velk

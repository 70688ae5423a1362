// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "engine/TrackGenerator.h"
#include "composition/PanelScroll.h"
#include "composition/ScrollStep.h"
#include "composition/TrackSettings.h"
#include "composition/Weights.h"

namespace velk {
namespace {

using C = ScrollCommand;

// One row of the ScrollStep table: the bar's name (used only when printing), its scale, the
// position before the command, the command, the thumb position a thumb command carries, and the
// expected position and counted flag.
struct StepCase {
  const char* bar;
  ScrollBarScale scale;
  int32_t current;
  ScrollCommand command;
  // Read only by ThumbTrack and ThumbPosition in the rows; in the EndScroll row it is 99 and the
  // position still stays at 40.
  int32_t thumb;
  int32_t position;
  bool counted;
};

// Lets gtest name a failing row by bar, starting position and command number instead of dumping
// the struct's bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.bar << " at " << c.current << " command " << static_cast<int>(c.command);
}

class Scroll : public testing::TestWithParam<StepCase> {};

// Exercises ScrollStep on its own, with no settings or generator, so each row checks only the
// arithmetic of one step.
TEST_P(Scroll, MovesAndCounts) {
  const StepCase& c = GetParam();
  const ScrollStepResult r = ScrollStep(c.scale, c.current, c.command, c.thumb);
  EXPECT_EQ(r.position, c.position);
  EXPECT_EQ(r.counted, c.counted);
}

// The rows show each scale's limits and steps. The slider runs 0..100, moves 1 a line and 10 a
// page, and clamps a thumb at 1000 to 100. The program and range bars run 0..127, and a range page
// is 12 (60 + 12 = 72). EndScroll keeps the current position and is the only command that is not
// counted.
INSTANTIATE_TEST_SUITE_P(
    Bars, Scroll,
    testing::Values(
        StepCase{"slider", kSliderBar, 40, C::LineUp, 0, 39, true},
        StepCase{"slider", kSliderBar, 40, C::LineDown, 0, 41, true},
        StepCase{"slider", kSliderBar, 40, C::PageUp, 0, 30, true},
        StepCase{"slider", kSliderBar, 40, C::PageDown, 0, 50, true},
        StepCase{"slider", kSliderBar, 40, C::ThumbTrack, 73, 73, true},
        StepCase{"slider", kSliderBar, 40, C::ThumbPosition, 5, 5, true},
        StepCase{"slider", kSliderBar, 40, C::Top, 0, 0, true},
        StepCase{"slider", kSliderBar, 40, C::Bottom, 0, 100, true},
        // At an end the position stays but the command still counts as a change.
        StepCase{"slider", kSliderBar, 0, C::LineUp, 0, 0, true},
        StepCase{"slider", kSliderBar, 95, C::PageDown, 0, 100, true},
        StepCase{"slider", kSliderBar, 40, C::EndScroll, 99, 40, false},
        StepCase{"slider", kSliderBar, 40, C::ThumbTrack, 1000, 100, true},
        StepCase{"program", kProgramBar, 0, C::LineLeft, 0, 0, true},
        StepCase{"program", kProgramBar, 127, C::LineRight, 0, 127, true},
        StepCase{"program", kProgramBar, 5, C::PageLeft, 0, 0, true},
        StepCase{"program", kProgramBar, 120, C::PageRight, 0, 127, true},
        StepCase{"program", kProgramBar, 64, C::RightEnd, 0, 127, true},
        StepCase{"program", kProgramBar, 64, C::LeftEnd, 0, 0, true},
        StepCase{"program", kProgramBar, 64, C::EndScroll, 0, 64, false},
        // A range bar pages by an octave.
        StepCase{"range", kRangeBar, 60, C::PageRight, 0, 72, true},
        StepCase{"range", kRangeBar, 60, C::PageLeft, 0, 48, true},
        StepCase{"range", kRangeBar, 120, C::PageRight, 0, 127, true},
        StepCase{"range", kRangeBar, 60, C::RightEnd, 0, 127, true},
        // Positions from a damaged file cannot overflow the step.
        StepCase{"range", kRangeBar, INT32_MAX, C::PageRight, 0, 127, true},
        StepCase{"range", kRangeBar, INT32_MIN, C::PageLeft, 0, 0, true}));

// Thumb position 0 on the PC slider gives pitchOffset 50 at once. Volume starts at position 0
// (100), and a page down moves it to 10, so volume() reads 100 - 10 = 90.
TEST(PanelScroll, SliderMoveWritesItsValueAtOnce) {
  TrackSettings s;
  CTrackGenerator g;
  const ScrollStepResult r = ScrollSlider(s, kSliderPC, C::ThumbTrack, 0, g);
  EXPECT_TRUE(r.counted);
  EXPECT_EQ(s.sliders[kSliderPC], 0);
  EXPECT_EQ(g.pitchOffset, 50.0f);

  ScrollSlider(s, kSliderVol, C::PageDown, 0, g);
  EXPECT_EQ(s.volume(), 90);
}

// EndScroll is not counted even with auto-normalise on and three weights in use, so it neither
// rescales the sliders nor writes the generator weight.
TEST(PanelScroll, EndOfScrollChangesNothing) {
  TrackSettings s;
  s.autoNormalize = true;
  s.weightsInUse = 3;
  CTrackGenerator g;
  g.weights[1] = 0.5f;
  const TrackSettings before = s;
  EXPECT_FALSE(ScrollSlider(s, WeightSlider(1), C::EndScroll, 0, g).counted);
  EXPECT_EQ(s.sliders, before.sliders);
  EXPECT_EQ(g.weights[1], 0.5f);
}

TEST(PanelScroll, UnknownSliderIsIgnored) {
  TrackSettings s;
  CTrackGenerator g;
  // Both kSliderCount and -1 fall outside the slider array: neither counts and no slider position
  // moves.
  EXPECT_FALSE(ScrollSlider(s, kSliderCount, C::Top, 0, g).counted);
  EXPECT_FALSE(ScrollSlider(s, -1, C::Top, 0, g).counted);
  EXPECT_EQ(s.sliders, TrackSettings().sliders);
}

TEST(PanelScroll, ProgramBarSetsTheProgramOnlyWhenCounted) {
  TrackSettings s;
  s.program = 120;
  // 120 + 10 = 130 is clamped to the program bar's top, 127, and then stored in s.program.
  EXPECT_EQ(ScrollProgramBar(s, C::PageRight, 0).position, 127);
  EXPECT_EQ(s.program, 127);
  // EndScroll carries thumb 3 here, and the program must not take it.
  EXPECT_FALSE(ScrollProgramBar(s, C::EndScroll, 3).counted);
  EXPECT_EQ(s.program, 127);
}

// Each bar writes only its own setting and generator pitch: the first goes to firstRange and
// lowPitch, the second to secondRange and highPitch, with no reordering when the two cross.
TEST(PanelScroll, RangeBarsCrossWithoutSwapping) {
  TrackSettings s;
  CTrackGenerator g;
  ScrollRangeBar(s, RangeBar::First, C::ThumbTrack, 20, g);
  ScrollRangeBar(s, RangeBar::Second, C::ThumbTrack, 90, g);
  EXPECT_EQ(s.firstRange, 20);
  EXPECT_EQ(s.secondRange, 90);
  EXPECT_EQ(g.lowPitch, 20);
  EXPECT_EQ(g.highPitch, 90);

  // lowPitch is zeroed so that any rewrite by the EndScroll below would show.
  g.lowPitch = 0;
  EXPECT_FALSE(ScrollRangeBar(s, RangeBar::Second, C::EndScroll, 0, g).counted);
  EXPECT_EQ(s.secondRange, 90);
  EXPECT_EQ(g.lowPitch, 0);
}

// Auto normalises after every move of a weight slider, holding the moved weight; only the moved
// weight reaches the generator, the others wait for the next apply.
TEST(PanelScroll, AutoNormalisesAroundTheMovedWeight) {
  // A weight's value is 100 - position. By default weight 0 is at 100 and the others are at 0, as
  // the slider defaults show.
  TrackSettings s;
  s.weightsInUse = 4;
  s.autoNormalize = true;
  CTrackGenerator g;
  g.weights[0] = 1.0f;

  // Position 70 makes weight 1 worth 30 and holds it. Weight 0 takes the remaining 70 but is not
  // sent, so the generator keeps the 1.0 set above.
  ScrollSlider(s, WeightSlider(1), C::ThumbTrack, 70, g);
  EXPECT_EQ(WeightValuesOf(s), (WeightValues{70, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g.weights[1], 0.3f);
  EXPECT_EQ(g.weights[0], 1.0f);

  // Weight 0 is now moved to 80 and held, so weight 1 is rescaled to 20 in the settings. The
  // generator still has weight 1 at 0.3, from its last move.
  ScrollSlider(s, WeightSlider(0), C::ThumbTrack, 20, g);
  EXPECT_EQ(WeightValuesOf(s), (WeightValues{80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g.weights[0], 0.8f);
  EXPECT_EQ(g.weights[1], 0.3f);
}

// With weight 0 held at 80, the other three are all zero and share the remaining 20 equally. Each
// 6.67 rounds to 7, and the last absorbs the overshoot, giving 7, 7, 6.
TEST(PanelScroll, AutoSharesTheRestEquallyAmongZeroWeights) {
  TrackSettings s;
  s.weightsInUse = 4;
  s.autoNormalize = true;
  CTrackGenerator g;
  ScrollSlider(s, WeightSlider(0), C::ThumbTrack, 20, g);
  EXPECT_EQ(WeightValuesOf(s), (WeightValues{80, 7, 7, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// PageDown moves weight 0 from position 0 to 10 (value 90), and 0.9 is sent. Normalising one
// weight in use then sets it back to 100.
TEST(PanelScroll, AutoWithOneWeightInUseKeepsItAtFull) {
  TrackSettings s;
  s.weightsInUse = 1;
  s.autoNormalize = true;
  CTrackGenerator g;
  ScrollSlider(s, WeightSlider(0), C::PageDown, 0, g);
  EXPECT_EQ(WeightValuesOf(s)[0], 100);
  // The generator took the moved value before the normalisation put the slider back.
  EXPECT_EQ(g.weights[0], 0.9f);
}

TEST(PanelScroll, WeightBeyondThoseInUseStaysAsMoved) {
  TrackSettings s;
  s.weightsInUse = 2;
  s.autoNormalize = true;
  // Position 60 is value 40, and position 90 is value 10.
  s.sliders[WeightSlider(0)] = 60;  // 40
  s.sliders[WeightSlider(1)] = 90;  // 10
  CTrackGenerator g;
  // Weight 5 lies outside the two in use, so it keeps 70 and is not held. Weights 0 and 1 are
  // scaled in proportion 40:10 to 80 and 20.
  ScrollSlider(s, WeightSlider(5), C::ThumbTrack, 30, g);
  const WeightValues w = WeightValuesOf(s);
  EXPECT_EQ(w[0], 80);
  EXPECT_EQ(w[1], 20);
  EXPECT_EQ(w[5], 70);
}

// With autoNormalize off, moving weight 1 to 30 leaves weight 0 at 100 and the sum at 130.
TEST(PanelScroll, WithoutAutoWeightsAreLeftAlone) {
  TrackSettings s;
  s.weightsInUse = 4;
  CTrackGenerator g;
  ScrollSlider(s, WeightSlider(1), C::ThumbTrack, 70, g);
  EXPECT_EQ(WeightValuesOf(s), (WeightValues{100, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace velk

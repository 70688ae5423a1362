// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/MessageService.h"
#include "composition/CompositionModel.h"
#include "composition/TrackRecordMapping.h"
#include "tests/files/CompositionSamples.h"

namespace velk {
namespace {

using testing_files::SampleComposition;
using testing_files::SampleTrack;

// Every field of a record survives the way through a track's settings and back.
TEST(TrackRecordMapping, RecordsSurviveTheRoundTrip) {
  for (int i = 0; i < kMaxTracks; ++i) {
    const TrackRecord r = SampleTrack(i);
    EXPECT_EQ(RecordOf(SettingsOf(r), r.seedText), r) << i;
  }
  EXPECT_EQ(RecordOf(SettingsOf(TrackRecord{}), ""), TrackRecord{});
  EXPECT_EQ(SettingsOf(TrackRecord{}).sliders, TrackSettings{}.sliders);
}

TEST(TrackRecordMapping, SettingsStayWithinWhatTheControlsHold) {
  TrackRecord r;
  r.channel = 40;
  r.program = -3;
  r.sliders[kSliderH] = 250;
  r.weights[3] = 180;
  r.firstRange = -7;  // the label shows "ERR"; the generator clamps the range itself
  const TrackSettings s = SettingsOf(r);
  EXPECT_EQ(s.channel, 15);
  EXPECT_EQ(s.program, 0);
  EXPECT_EQ(s.sliders[kSliderH], 100);
  EXPECT_EQ(s.sliders[WeightSlider(3)], 0);
  EXPECT_EQ(s.firstRange, -7);
}

class CompositionModelTest : public testing::Test {
 protected:
  MessageRecorder recorder_;  // installed while it lives
};

TEST_F(CompositionModelTest, TakesAndGivesBackAComposition) {
  Composition c = SampleComposition(3);
  c.scalesText = "&C C*16 F G7";
  const char* seeds[] = {"4C2 E G", "5C1 D E F G", "3A4"};
  for (int i = 0; i < 3; ++i) c.tracks[static_cast<size_t>(i)].seedText = seeds[i];
  CompositionModel model;
  EXPECT_EQ(model.Take(c), Messages{});
  ASSERT_EQ(model.TrackCount(), 3);
  EXPECT_EQ(model.speed(), c.speed);
  EXPECT_EQ(model.ToComposition(), c);
  for (int i = 0; i < 3; ++i) {
    const TrackState& t = model.State(i);
    EXPECT_EQ(model.TrackChannel(i), c.tracks[static_cast<size_t>(i)].channel);
    EXPECT_EQ(t.generator.harmony, &model.harmony());
    EXPECT_EQ(t.settings.weightsInUse, t.seed.count());
    EXPECT_EQ(t.generator.seedLoop, c.tracks[static_cast<size_t>(i)].seedLoop);
  }
  EXPECT_TRUE(model.ApplySettings(0));
}

TEST_F(CompositionModelTest, TextsThatDoNotParseAreReportedAndKept) {
  Composition c = SampleComposition(1);
  c.scalesText = std::string("H");  // not = "H": GCC 12 -O3 warns falsely (-Wrestrict)
  c.tracks[0].seedText = std::string("4Q");
  CompositionModel model;
  const Messages told = model.Take(c);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].rfind(TrackMessage(c.tracks[0].channel, "Invalid note letter"), 0), 0u) << told[1];
  EXPECT_TRUE(recorder_.messages().empty());  // returned, not shown
  EXPECT_EQ(model.State(0).seed.count(), 0);
  EXPECT_FALSE(model.ApplySettings(0));  // an empty seed keeps the track silent
  EXPECT_EQ(model.ToComposition(), c);
}

}  // namespace
}  // namespace velk

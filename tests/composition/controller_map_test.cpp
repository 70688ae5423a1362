// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI learn: what is learned, what a knob or a key then does, and the settings' lines.
#include <gtest/gtest.h>

#include "composition/ControllerMap.h"
#include "midi/MidiBytes.h"

namespace velk {
namespace {

using Kind = ControlTarget::Kind;
// Targets shared by the tests below; kVolume is slider 0 of track 2 and kMute is the mute of track
// 1, which the key "track 2 slider 0" and the line "track 1 mute" in the last test name.
const ControlTarget kTempo{Kind::kTempo};
const ControlTarget kVolume{Kind::kSlider, 2, 0};
const ControlTarget kMute{Kind::kMute, 1};

// A control-change message at time 0 on a 0-based channel, with the controller number and value
// cast to bytes.
MidiInputMessage Cc(int channel, int number, int value) {
  return {0, StatusOf(kControlChange, channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
}
// A note-on at velocity 100, so it counts as a key press; a velocity of 0 would be a note-off.
MidiInputMessage On(int channel, int note) {
  return {0, StatusOf(kNoteOn, channel), static_cast<uint8_t>(note), 100};
}

// Every target's Key parses back to an equal target, while keys with a missing part, a negative
// track, a slider without its index, an unknown word or an extra argument all give nullopt.
TEST(ControlTarget, KeysRoundTrip) {
  for (const ControlTarget& t : {kTempo, ControlTarget{Kind::kPlayStop}, ControlTarget{Kind::kPrepareHarmony},
                                 kVolume, kMute, ControlTarget{Kind::kPrepareTrack, 7}}) {
    const std::optional<ControlTarget> back = ControlTarget::FromKey(t.Key());
    ASSERT_TRUE(back) << t.Key();
    EXPECT_EQ(*back, t) << t.Key();
  }
  for (const char* bad : {"", "track", "track -1 mute", "track 2 slider", "track 2 volume", "tempo 3",
                          "track 2 mute x"})
    EXPECT_FALSE(ControlTarget::FromKey(bad)) << bad;
}

// Learn arms the map for one target and TakeLearn binds the next control change or pressed key to
// it, with each source and each target held at most once.
TEST(ControllerMap, LearnsTheNextControllerOrKeyOneToOne) {
  ControllerMap map;
  EXPECT_FALSE(map.TakeLearn(Cc(0, 21, 5)));  // not learning
  map.Learn(kVolume);
  EXPECT_FALSE(map.TakeLearn({0, StatusOf(kNoteOn, 0), 60, 0}));  // a note-off is no press
  EXPECT_TRUE(map.TakeLearn(Cc(0, 21, 5)));
  EXPECT_FALSE(map.learning());
  // Names show channels 1-based: channel 0 reads as "channel 1".
  EXPECT_EQ(map.Name(kVolume), "Controller 21, channel 1");
  map.Learn(kMute);
  EXPECT_TRUE(map.TakeLearn(On(9, 60)));
  // Note 60 is named C5 here and channel 9 reads as 10.
  EXPECT_EQ(map.Name(kMute), "Key C5, channel 10");
  // The same controller learned for the tempo moves the mapping: it moves the tempo only.
  map.Learn(kTempo);
  EXPECT_TRUE(map.TakeLearn(Cc(0, 21, 90)));
  EXPECT_EQ(map.Name(kVolume), "");
  EXPECT_EQ(map.Name(kTempo), "Controller 21, channel 1");
  // The tempo learned again: its old controller moves nothing any more.
  map.Learn(kTempo);
  EXPECT_TRUE(map.TakeLearn(Cc(3, 7, 0)));
  // Controller 21 went to the tempo, and the tempo then moved to controller 7, so 21 is free; the
  // two mappings left are the mute and the tempo.
  EXPECT_FALSE(map.Route(Cc(0, 21, 10)));
  EXPECT_EQ(map.size(), 2u);
  map.Forget(kTempo);
  EXPECT_EQ(map.Name(kTempo), "");
  map.ForgetAll();
  EXPECT_EQ(map.size(), 0u);
}

// A controller bound to a button presses only when its value rises from below 64 to 64 or more;
// staying above 64 or falling does nothing, as 63→64 presses, 127 and 70 do not, 10 re-arms and
// 100 presses again.
TEST(ControllerMap, ButtonsArePressedByKeysAndControllersPastTheMiddle) {
  ControllerMap map;
  map.Learn(kMute);
  map.TakeLearn(Cc(0, 64, 0));
  struct Step {
    int value;
    bool pressed;
  } steps[] = {{30, false}, {63, false}, {64, true}, {127, false}, {70, false},
               {10, false}, {100, true}, {0, false}, {64, true}};
  for (const Step& s : steps) {
    const auto action = map.Route(Cc(0, 64, s.value));
    EXPECT_EQ(action.has_value(), s.pressed) << s.value;
    if (action) {
      EXPECT_TRUE(action->press);
    }
  }
  // Learning a key for the same target replaces the controller; a note-off on that key routes
  // nothing.
  map.Learn(kMute);
  map.TakeLearn(On(0, 36));
  const auto press = map.Route(On(0, 36));
  ASSERT_TRUE(press);
  EXPECT_TRUE(press->press);
  EXPECT_FALSE(map.Route({0, StatusOf(kNoteOff, 0), 36, 0}));
}

// PickUp lets a knob move a control only once its value reaches or crosses the control's current
// value, and keeps following while the control stays where Moved last set it.
TEST(ControllerMap, AKnobPicksItsControlUp) {
  ControllerMap map;
  map.Learn(kVolume);
  map.TakeLearn(Cc(0, 7, 0));
  struct Step {
    int wanted, current;
    bool moves;
  } steps[] = {
      {10, 50, false},  // far below the control
      {30, 50, false},
      {55, 50, true},   // crossed it
      {60, 55, true},   // picked up: follows
      {62, 30, false},  // the mouse moved it to 30: dropped
      {40, 30, false},
      {30, 30, true},   // reached
  };
  for (const Step& s : steps) {
    EXPECT_EQ(map.PickUp(kVolume, s.wanted, s.current), s.moves) << s.wanted << " " << s.current;
    // Moved records the value the knob set, so a later change from elsewhere (50 to 30 above) is
    // seen and the pickup is lost until the knob reaches it again.
    if (s.moves) map.Moved(kVolume, s.wanted);
  }
}

// Lines are "target = cc|note channel number" with channels 1 to 16; a controller of 128, an
// unknown source word, extra fields, nonsense and the second tempo line on channel 0 are skipped.
TEST(ControllerMap, LinesRoundTripAndBadLinesAreSkipped) {
  ControllerMap map;
  map.SetLines({"track 2 slider 0 = cc 1 21", "track 1 mute = note 10 60", "tempo = cc 16 127",
                "tempo = cc 0 5", "track 1 prepare = cc 1 128", "nonsense", "play = key 1 2",
                "prepare = cc 1 2 3"});
  EXPECT_EQ(map.Lines(), (std::vector<std::string>{"track 2 slider 0 = cc 1 21",
                                                   "track 1 mute = note 10 60", "tempo = cc 16 127"}));
  ControllerMap copy;
  copy.SetLines(map.Lines());
  EXPECT_EQ(copy.Lines(), map.Lines());
  // Mappings pairs each target with its display name, in the order of the lines.
  ASSERT_EQ(copy.Mappings().size(), 3u);
  EXPECT_EQ(copy.Mappings()[1].first, kMute);
  EXPECT_EQ(copy.Mappings()[1].second, "Key C5, channel 10");
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// Playing along through the model: what comes in on the inputs, brought in by Apply, changes the
// composition and the transport as the window's controls would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "composition/ChordNames.h"
#include "composition/PerformanceRecording.h"
#include "composition/PlayAlong.h"
#include "composition/TempoSpeed.h"
#include "files/MidiFile.h"
#include "midi/MidiBytes.h"

namespace velk {
namespace {

struct FakeTransport : PlayAlongTransport {
  bool playing = false;
  SoundingPosition sounding;
  std::vector<std::string> calls;
  bool Playing() const override { return playing; }
  void Start() override { calls.push_back("start"), playing = true; }
  void Stop() override { calls.push_back("stop"), playing = false; }
  void Continue() override { calls.push_back("continue"), playing = true; }
  SoundingPosition Sounding() const override { return sounding; }
};

struct FakeSource : TransportSource {
  std::optional<TransportSourceState> state;
  std::optional<TransportSourceState> Read() override { return state; }
};

MidiInputMessage On(double ms, int channel, int pitch, int velocity = 100) {
  return {ms, StatusOf(kNoteOn, channel), static_cast<uint8_t>(pitch), static_cast<uint8_t>(velocity)};
}
MidiInputMessage Off(double ms, int channel, int pitch) {
  return {ms, StatusOf(kNoteOff, channel), static_cast<uint8_t>(pitch), 0};
}
MidiInputMessage Cc(double ms, int number, int value) {
  return {ms, StatusOf(kControlChange, 0), static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
}

struct PlayingAlong : testing::Test {
  CompositionModel model;
  FakeTransport transport;
  PlayAlong along{model, transport};

  void SetUp() override {
    model.AddTrack();
    model.SetSpeed(100);
  }
  void Chords(bool latch, ChordKey key) {
    PlayAlongSettings s;
    s.harmonyInput = HarmonyInput::kChannel;
    s.harmonyChannel = 15;
    s.latch = latch;
    s.chordKey = key;
    along.SetSettings(s);
  }
  std::string LiveChordName() {
    HarmonyEntry entry;
    if (!model.liveChord().Get(&entry)) return "none";
    entry.duration = 1;
    return ChordName(entry);
  }
};

TEST_F(PlayingAlong, ChordKeysSetTheLiveChordAtOnceAndLetItGo) {
  Chords(false, ChordKey::kComposition);
  // The generators of tracks made before and after fit to the model's live chord.
  EXPECT_EQ(model.State(0).generator.liveChord, &model.liveChord());
  EXPECT_EQ(model.State(model.AddTrack()).generator.liveChord, &model.liveChord());

  along.Take(On(0, 15, 57));
  along.Take(On(5, 15, 60));
  along.Take(On(10, 15, 64));
  EXPECT_EQ(LiveChordName(), "Am");  // before any Apply: on the input thread
  along.Take(On(20, 0, 72));         // another channel: no chord key
  EXPECT_EQ(LiveChordName(), "Am");
  EXPECT_TRUE(along.Apply(30).chordChanged);
  EXPECT_EQ(along.playedChordName(), "Am");
  along.Take(Off(1000, 15, 57));  // a key up keeps the chord
  along.Take(Off(1000, 15, 99));  // a key never pressed
  EXPECT_EQ(LiveChordName(), "Am");
  along.Take(Off(1050, 15, 60));
  along.Take(Off(1050, 15, 64));  // the last key up, no latch: the composition's harmony
  EXPECT_EQ(LiveChordName(), "none");
  EXPECT_EQ(along.playedChordName(), "");
  EXPECT_TRUE(along.Apply(1060).chordChanged);
  along.Take(On(1100, 15, 55));
  along.Take(On(1100, 15, 59));
  along.Take(On(1100, 15, 62));
  EXPECT_EQ(LiveChordName(), "G");
  // Harmony input turned off: the chord goes at once.
  along.SetSettings(PlayAlongSettings{});
  EXPECT_EQ(LiveChordName(), "none");
}

TEST_F(PlayingAlong, LatchKeepsTheChordAndAStuckKeyLetsGo) {
  Chords(true, ChordKey::kComposition);
  along.Take(On(0, 15, 62));
  along.Take(On(0, 15, 65));
  along.Take(On(0, 15, 69));
  along.Take(Off(500, 15, 62));
  along.Take(Off(500, 15, 65));
  along.Take(Off(500, 15, 69));
  EXPECT_EQ(LiveChordName(), "Dm");  // latched
  Chords(false, ChordKey::kComposition);      // latch off: the composition's harmony returns
  EXPECT_EQ(LiveChordName(), "none");
  along.Take(On(1000, 15, 60));  // its note-off never comes
  EXPECT_EQ(LiveChordName(), "C");
  along.Apply(20000);
  EXPECT_EQ(LiveChordName(), "C");
  along.Apply(31000);
  EXPECT_EQ(LiveChordName(), "none");
}

TEST_F(PlayingAlong, WritesThePlayedHarmonyAsOneUndoableEdit) {
  EXPECT_FALSE(along.WritePlayedHarmony().empty());  // nothing played
  model.SetScalesText("&C C*8");
  Chords(false, ChordKey::kChord);
  const auto chord = [&](double on, double off, std::vector<int> keys) {
    for (int p : keys) along.Take(On(on, 15, p));
    for (int p : keys) along.Take(Off(off, 15, p));
  };
  chord(0, 1550, {57, 60, 64});     // Am, 16 ticks at 100 ms a tick (a pause lengthens it)
  chord(1600, 2400, {53, 57, 60});  // F, 8
  chord(2400, 2500, {55, 59, 62, 65});  // G7, 1: the key changes
  EXPECT_TRUE(along.hasPlayedHarmony());
  EXPECT_EQ(along.WritePlayedHarmony(), "");
  EXPECT_EQ(model.scalesText(), "&Am Am*16 &F F*8 &G G7*1");
  EXPECT_EQ(model.harmony().count(), 3);
  EXPECT_FALSE(along.hasPlayedHarmony());
  model.Undo();
  EXPECT_EQ(model.scalesText(), "&C C*8");
}

TEST_F(PlayingAlong, ACapturedPhraseBecomesTheSeedAndThePlayingTrackGoesOnFromIt) {
  model.SetSeedText(0, "5C4 D E F");
  transport.playing = true;
  {
    const TracksLock hold = model.Lock();
    ASSERT_TRUE(model.State(0).Apply());
    CNote note;
    for (int i = 0; i < 6; ++i) model.State(0).generator.NextNote(&note, false);
  }
  const int32_t clock = model.State(0).generator.time;
  along.Arm(0);
  EXPECT_EQ(along.armed(), 0);
  Chords(false, ChordKey::kComposition);
  along.Take(On(1000, 15, 48));  // a chord key: never part of the phrase
  along.Take(On(1000, 3, 67, 127));
  along.Take(Off(1390, 3, 67));
  along.Take(On(1400, 3, 69, 64));
  along.Take(Off(1590, 3, 69));
  along.Take(Off(1600, 15, 48));
  EXPECT_FALSE(along.Apply(1600).captured);
  // The seed's bar (16 ticks of 100 ms) after the last key went up.
  EXPECT_FALSE(along.Apply(3189).captured);
  const PlayAlong::Applied applied = along.Apply(3190);
  EXPECT_TRUE(applied.captured);
  EXPECT_TRUE(applied.messages.empty());
  EXPECT_EQ(along.armed(), -1);
  EXPECT_EQ(model.seedText(0), "5G4F A2P");
  EXPECT_EQ(model.State(0).seed.count(), 2);
  // Gone on from the phrase: its clock runs on, the phrase is not replayed.
  EXPECT_EQ(model.State(0).generator.time, clock);
  EXPECT_EQ(model.State(0).generator.noteIndex, 2);
  EXPECT_EQ(model.State(0).generator.seedList[0].pitch, 67);
  model.Undo();
  EXPECT_EQ(model.seedText(0), "5C4 D E F");
}

TEST_F(PlayingAlong, CaptureTakesTheTracksChannelWhenAskedAndEndsOnDisarm) {
  PlayAlongSettings s;
  s.captureAnyChannel = false;
  along.SetSettings(s);
  along.Arm(0);  // channel 0
  along.Take(On(0, 5, 60));
  along.Take(Off(100, 5, 60));
  along.Take(On(0, 0, 64));
  along.Take(Off(300, 0, 64));
  along.Apply(310);
  EXPECT_TRUE(along.Arm(-1).empty());
  EXPECT_EQ(model.seedText(0), "5E3M");
  EXPECT_EQ(along.armed(), -1);
}

TEST_F(PlayingAlong, LearnedControlsMoveThroughTheModel) {
  model.SetSlider(0, kSliderH, 50);
  const ControlTarget h{ControlTarget::Kind::kSlider, 0, kSliderH};
  const ControlTarget mute{ControlTarget::Kind::kMute, 0};
  const ControlTarget play{ControlTarget::Kind::kPlayStop};
  const ControlTarget tempo{ControlTarget::Kind::kTempo};
  along.Learn(h);
  along.Take(Cc(0, 21, 3));
  EXPECT_TRUE(along.Apply(1).learned);
  EXPECT_EQ(along.MappingName(h), "Controller 21, channel 1");
  along.Learn(mute);
  along.Take(On(0, 9, 36));
  along.Apply(2);
  along.Learn(play);
  along.Take(Cc(0, 64, 0));
  along.Apply(3);
  along.Learn(tempo);
  along.Take(Cc(0, 22, 0));
  along.Apply(4);
  ASSERT_EQ(along.MappingLines().size(), 4u);

  struct Step {
    MidiInputMessage message;
    int slider;  // H's position after
    bool mute;
    bool playing;
  } steps[] = {
      {Cc(0, 21, 10), 50, false, false},   // knob far from the slider: nothing
      {Cc(0, 21, 70), 45, false, false},   // crossed position 50: picked up, moves
      {Cc(0, 21, 127), 0, false, false},
      {On(0, 9, 36), 0, true, false},      // pad: Mute toggles
      {Off(0, 9, 36), 0, true, false},
      {On(0, 9, 36), 0, false, false},
      {Cc(0, 64, 127), 0, false, true},    // pedal down: Play
      {Cc(0, 64, 127), 0, false, true},    // still down: nothing
      {Cc(0, 64, 0), 0, false, true},
      {Cc(0, 64, 100), 0, false, false},   // down again: Stop
  };
  for (const Step& s : steps) {
    along.Take(s.message);
    along.Apply(10);
    EXPECT_EQ(model.settings(0).sliders[kSliderH], s.slider);
    EXPECT_EQ(model.settings(0).mute, s.mute);
    EXPECT_EQ(transport.playing, s.playing);
  }
  // The knob's moves were one drag: one step of history, as the mouse's are.
  model.Undo();
  model.Undo();
  EXPECT_EQ(model.settings(0).sliders[kSliderH], 0);
  model.Undo();
  EXPECT_EQ(model.settings(0).sliders[kSliderH], 50);
  model.Redo();
  model.Redo();
  model.Redo();
  // The tempo knob: picked up where it meets the tempo.
  model.SetSpeed(125);  // tempo 120
  along.Take(Cc(0, 22, 0));
  along.Apply(11);
  EXPECT_EQ(model.speed(), 125);
  along.Take(Cc(0, 22, 127));  // crosses 120
  along.Apply(12);
  EXPECT_EQ(model.speed(), SpeedOfTempo(400));
  along.Forget(h);
  along.Take(Cc(0, 21, 64));
  along.Apply(13);
  EXPECT_EQ(model.settings(0).sliders[kSliderH], 0);
}

TEST_F(PlayingAlong, FollowsAMidiClockOnlyWhenSyncSaysSo) {
  const auto pulses = [&](double from, double bpm, int count) {
    for (int i = 0; i < count; ++i) along.Take({from + i * 60000.0 / (24 * bpm), kClockTick, 0, 0});
  };
  along.Take({0, kClockStart, 0, 0});
  pulses(0, 90, 48);
  along.Apply(3000);
  EXPECT_TRUE(transport.calls.empty());  // internal: the clock is not followed
  PlayAlongSettings s;
  s.sync = SyncSource::kMidiClock;
  along.SetSettings(s);
  along.Take({0, kClockStart, 0, 0});
  pulses(0, 90, 48);
  along.Take({3000, kClockStop, 0, 0});
  along.Take({3100, kClockContinue, 0, 0});
  along.Take({3200, kClockStart, 0, 0});
  along.Apply(3300);
  EXPECT_EQ(TempoOfSpeed(model.speed()), 90);
  EXPECT_EQ(transport.calls, (std::vector<std::string>{"start", "stop", "continue", "stop", "start"}));
  // Following a clock does not fill the history: the tempo changes make one step.
  pulses(4000, 100, 100);
  along.Apply(9000);
  EXPECT_EQ(TempoOfSpeed(model.speed()), 100);
  model.Undo();
  EXPECT_EQ(model.speed(), 100);  // back before the clock was followed
}

TEST_F(PlayingAlong, FollowsAnotherProgramsTransport) {
  FakeSource source;
  along.SetTransportSource(&source);
  source.state = TransportSourceState{true, 132.4};
  along.Apply(0);
  EXPECT_TRUE(transport.calls.empty());  // internal
  PlayAlongSettings s;
  s.sync = SyncSource::kJackTransport;
  along.SetSettings(s);
  along.Take({0, kClockStop, 0, 0});  // the MIDI clock is not the one followed
  along.Apply(1);
  along.Apply(2);
  source.state = TransportSourceState{false, 132};
  along.Apply(3);
  source.state.reset();  // the server went away
  along.Apply(4);
  EXPECT_EQ(transport.calls, (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(TempoOfSpeed(model.speed()), 132);
}

TEST_F(PlayingAlong, AFloodIsCappedAndCounted) {
  for (int i = 0; i < 20000; ++i) along.Take(Cc(i * 0.1, 1, i % 128));
  EXPECT_GT(along.dropped(), 0u);
  const PlayAlong::Applied applied = along.Apply(2000);
  ASSERT_EQ(applied.messages.size(), 1u);
  EXPECT_NE(applied.messages[0].find(std::to_string(along.dropped())), std::string::npos);
  EXPECT_TRUE(along.Apply(2001).messages.empty());
}

TEST_F(PlayingAlong, PlayedNotesAreRecordedOnTheirOwnTrack) {
  const auto folder = std::filesystem::temp_directory_path() / ("velk-input-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "take.mid").string();
  for (bool played : {false, true}) {
    auto recording = std::make_shared<PerformanceRecording>(std::vector<int>{0}, folder.string());
    along.SetRecording(recording);
    recording->Started(5000, 100);  // device time; a tick of 100 ms = 24 file ticks
    recording->Message(5000, StatusOf(kNoteOn, 0), 60, 90);
    recording->Message(5400, StatusOf(kNoteOff, 0), 60, 0);
    transport.playing = true;
    transport.sounding = {true, 10, 1000};  // a second in, as Apply runs at steady 50000
    if (played) {
      along.Take(On(49950, 2, 64));   // 950 ms from the start
      along.Take(Off(50000, 2, 64));  // 1000
      along.Take(Off(50000, 2, 65));  // never pressed: left out
    }
    along.Apply(50000);
    recording->Stopped(6500);
    ASSERT_EQ(recording->Save(path), "");
    MidiFile file;
    std::string problem;
    ASSERT_TRUE(LoadMidiFile(path, &file, &problem)) << problem;
    ASSERT_EQ(file.tracks.size(), played ? 3u : 2u);
    if (!played) continue;
    const MidiFileTrack& input = file.tracks[2];
    ASSERT_EQ(input.events.size(), 3u);
    EXPECT_EQ(input.events[0].bytes, MetaEvent(kMetaTrackName, "Input"));
    EXPECT_EQ(input.events[1].tick, 228u);  // 9.5 ticks
    EXPECT_EQ(input.events[1].bytes, (std::vector<uint8_t>{StatusOf(kNoteOn, 2), 64, 100}));
    EXPECT_EQ(input.events[2].tick, 240u);
    EXPECT_EQ(file.tracks[1].events.back().tick, 96u);  // VELK's own notes as before
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velk

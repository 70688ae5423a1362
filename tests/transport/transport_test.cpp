// SPDX-License-Identifier: GPL-3.0-or-later
// The transport over the real output library, playing into a device that records what it is
// given, at a few milliseconds a tick, on a manual clock (tests/support/TransportTestSupport.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/TransportTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingDevice.h"

namespace velk {
namespace {

using testing_support::FakeTracks;

struct Transport : testing::Test, testing_support::ManualPlayback {
  void SetUp() override { StartTransport(); }
  static std::vector<RecordedMessage> Notes(const std::vector<RecordedMessage>& all) {
    std::vector<RecordedMessage> out;
    for (const auto& m : all)
      if (m.scheduled) out.push_back(m);
    return out;
  }
};

TEST_F(Transport, PlaysNotesOnTheirGrid) {
  tracks.Add("5C4 D E G8", 2).program = 41;
  tracks.Add("3C16", 5);
  player->Play(0, 0);
  EXPECT_TRUE(player->playing());
  EXPECT_FALSE(tracks.editingEnabled);
  RunFor(400);
  const auto all = device->Messages();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].status, StatusOf(kProgramChange, 2));  // program changes go out at once
  EXPECT_EQ(all[0].data1, 41);
  EXPECT_EQ(all[1].status, StatusOf(kProgramChange, 5));

  const auto notes = Notes(all);
  ASSERT_GE(notes.size(), 16u);
  // Seed of track 0: note-ons at ticks 0, 4, 8, 12; every due time sits exactly on the 4 ms
  // tick grid counted from the first event, however late the thread woke.
  std::vector<double> onsets;
  for (const auto& m : notes)
    if (m.status == StatusOf(kNoteOn, 2)) onsets.push_back(m.dueMs - notes[0].dueMs);
  ASSERT_GE(onsets.size(), 8u);
  const double expected[] = {0, 16, 32, 48, 80, 96, 112, 128};
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(onsets[i], expected[i], 1e-6) << i;
  player->Stop();
}

TEST_F(Transport, StopLeavesNothingSounding) {
  tracks.Add("5C20 D E", 0);
  tracks.Add("4G7", 1);
  tracks.Add("6C33", 9);
  player->Play(0, 0);
  RunFor(150);
  player->Stop();
  EXPECT_FALSE(player->playing());
  EXPECT_TRUE(tracks.editingEnabled);
  const auto all = device->Messages();
  std::map<std::pair<int, int>, int> sounding;
  std::set<int> allOff;
  for (const auto& m : all) {
    if (m.cancelled) continue;
    const int kind = KindOf(m.status), channel = ChannelOf(m.status);
    if (kind == kNoteOn && m.data2 > 0) ++sounding[{channel, m.data1}];
    if (kind == kNoteOff || (kind == kNoteOn && m.data2 == 0)) --sounding[{channel, m.data1}];
    if (kind == kControlChange && m.data1 == kAllNotesOff) allOff.insert(channel);
  }
  for (const auto& [note, count] : sounding)
    EXPECT_LE(count, 0) << "channel " << note.first << " note " << note.second;
  EXPECT_EQ(allOff.size(), 16u);
  // Nothing arrives after Stop: the player thread is gone.
  const size_t after = device->Messages().size();
  RunFor(50);
  EXPECT_EQ(device->Messages().size(), after);
}

TEST_F(Transport, PlayWhilePlayingStartsAgainFromTheSeed) {
  tracks.Add("5C4 D E", 0);
  player->Play(0, 0);
  RunFor(120);
  std::shared_ptr<RecordingLog> first = device;
  player->Play(0, 0);
  EXPECT_EQ(opened, 2);
  EXPECT_NE(device, first);
  EXPECT_EQ(tracks.applied, 2);
  RunFor(60);
  const auto notes = Notes(device->Messages());
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].data1, 60);  // the seed again
  player->Stop();
}

TEST_F(Transport, AuditionPlaysTheSeedThenRests) {
  tracks.Add("C", 0);
  tracks.Add("5E2 F G", 4);
  player->Play(CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY, 1);
  RunFor(250);
  const auto notes = Notes(device->Messages());
  ASSERT_EQ(notes.size(), 6u);
  const int pitches[] = {64, 64, 65, 65, 67, 67};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(notes[i].data1, pitches[i]);
    EXPECT_EQ(ChannelOf(notes[i].status), 4);
  }
  EXPECT_TRUE(player->playing());  // resting until Stop
  EXPECT_FALSE(tracks.editingEnabled);
  player->Stop();
}

TEST_F(Transport, DoneRefillsTheBufferNamed) {
  tracks.Add("5C4 D E F G A", 0);
  // On a library without a player thread of its own, so that nothing but the test refills.
  NullMidiOutput quiet;
  CPlayer own(quiet);
  own.Attach(&tracks);
  own.Play(0, 0);
  const std::string one = testing_support::BlockText(own.buffer1());
  own.OnBufferDone(MidiBuffer::kSecond);
  EXPECT_EQ(testing_support::BlockText(own.buffer1()), one);
  EXPECT_EQ(testing_support::BlockText(own.buffer2()), "0:90:64:120 4:80:64:120 end@4");
  own.OnBufferDone(MidiBuffer::kFirst);
  EXPECT_EQ(testing_support::BlockText(own.buffer1()), "0:90:65:120 4:80:65:120 end@4");
  own.Stop();
}

// A refill that takes long on the player thread (a slow generator) makes the notes after it late:
// each is counted and handed over as soon as it can be, and the timeline does not move.
TEST_F(Transport, SlowRefillMakesLateHandOversThatKeepTheTimeline) {
  tracks.Add("5C4 D E F G A B", 0);
  int fills = 0;
  // Blocks of 16 ms from 1020 ms on. The first refill (block 3, on the player thread just after
  // Play) takes until 1060: blocks 2 (due 1036) and 3 (due 1052) are handed over then, late.
  player->SetFilledHook([&] {
    if (++fills == 2) clock.SleepFor(60);
  });
  player->Play(0, 0);
  RunFor(260);
  player->Stop();
  EXPECT_EQ(library.stats().underruns, 0);
  // Block 2's note-on (due 1036) and note-off (1052), block 3's note-on (1052).
  EXPECT_EQ(library.stats().lateHandOvers, 3);
  std::vector<RecordedMessage> onsets;
  for (const auto& m : Notes(device->Messages()))
    if (KindOf(m.status) == kNoteOn) onsets.push_back(m);
  ASSERT_GE(onsets.size(), 7u);
  for (size_t i = 0; i < onsets.size(); ++i)
    EXPECT_DOUBLE_EQ(onsets[i].dueMs - onsets[0].dueMs, 16.0 * static_cast<double>(i)) << i;
  for (size_t i : {1, 2}) {
    EXPECT_EQ(onsets[i].arrivalMs, 1060) << i;
    EXPECT_LT(onsets[i].dueMs, 1060) << i;
  }
}

TEST_F(Transport, SpeedChangeKeepsTheTimelineContinuous) {
  tracks.Add("5C2", 0);  // a note every 2 ticks
  player->Play(0, 0);
  RunFor(100);
  player->ChangeTempo(400);  // 37 ms a tick
  EXPECT_EQ(player->speed(), 37);
  RunFor(400);
  player->Stop();
  std::vector<double> onsets;
  for (const auto& m : Notes(device->Messages()))
    if (m.status == StatusOf(kNoteOn, 0) && !m.cancelled) onsets.push_back(m.dueMs);
  ASSERT_GT(onsets.size(), 8u);
  for (size_t i = 1; i < onsets.size(); ++i) {
    const double gap = onsets[i] - onsets[i - 1];
    EXPECT_GE(gap, 8 - 1e-6) << i;  // never closer than at the old speed, never backwards
    EXPECT_LE(gap, 74 + 1e-6) << i;
  }
  EXPECT_NEAR(onsets.back() - onsets[onsets.size() - 2], 74, 1e-6);
}

// The position a window shows follows the device's clock, not the blocks handed ahead of it.
TEST_F(Transport, SoundingPositionFollowsTheDeviceClock) {
  tracks.Add("5C4 D E G8", 0);
  EXPECT_FALSE(library.Sounding().playing);
  player->Play(0, 0);
  Settle();
  const SoundingPosition first = library.Sounding();
  EXPECT_TRUE(first.playing);
  EXPECT_EQ(first.tick, 0);
  RunFor(200);
  const SoundingPosition later = library.Sounding();
  // 4 ms a tick: the tick sounding is the device time since the first tick over the speed.
  EXPECT_NEAR(later.tick, later.ms / 4, 1e-9);
  EXPECT_GT(later.tick, 30);
  EXPECT_LT(later.tick, 60);  // blocks reach 60 ms further ahead; the position does not
  player->Stop();
  EXPECT_FALSE(library.Sounding().playing);
}

TEST_F(Transport, TempoAndSpeedValues) {
  EXPECT_EQ(player->SetTempoFromSpeed(166), 90);
  EXPECT_EQ(player->SetTempoFromSpeed(37), 405);
  EXPECT_EQ(player->SetTempoFromSpeed(0), 90);  // a damaged file cannot divide by zero
  EXPECT_EQ(player->speed(), 166);
  EXPECT_EQ(player->SetTempoFromSpeed(-5), 90);
  player->ChangeTempo(20);
  EXPECT_EQ(player->speed(), 750);
  player->ChangeTempo(1000);
  EXPECT_EQ(player->speed(), 37);
}

TEST_F(Transport, PlayWithoutTracksStillRuns) {
  player->Attach(nullptr);
  player->SetTempoFromSpeed(4);
  // Play's own fill, seen before the player thread starts (which then owns the buffers).
  std::string first;
  player->SetFilledHook([&] {
    if (first.empty()) first = testing_support::BlockText(player->buffer1());
  });
  player->Play(0, 0);
  EXPECT_EQ(first, "nothing@1000");
  RunFor(80);
  EXPECT_GE(library.stats().blocks, 2);
  player->Stop();
}

// MIDI clock: Start with the first tick, six pulses a tick on the notes' own deadlines, through a
// tempo change without a gap or a jump, Stop at Stop; nothing of it for a device that takes none.
TEST_F(Transport, ClockPulsesFollowTheNotesAnchor) {
  for (const bool external : {true, false}) {
    SCOPED_TRACE(external ? "external output" : "synthesizer");
    takesClock = external;
    library.SetSendClock(true);
    tracks.tracks.clear();
    tracks.Add("5C4", 0);
    player->SetTempoFromSpeed(6);
    player->Play(0, 0);
    RunFor(120);
    player->SetTempoFromSpeed(12);
    RunFor(240);
    const double stopMs = clock.NowMs();
    player->Stop();
    std::vector<RecordedMessage> pulses, notes;
    std::vector<uint8_t> realtime;
    for (const RecordedMessage& m : device->Messages()) {
      if (m.status >= kClockTick) realtime.push_back(m.status);
      if (m.status == kClockTick && !m.cancelled) pulses.push_back(m);
      if (m.scheduled && m.status == StatusOf(kNoteOn, 0) && !m.cancelled) notes.push_back(m);
    }
    if (!external) {
      EXPECT_TRUE(realtime.empty());
      continue;
    }
    ASSERT_GE(realtime.size(), 3u);
    EXPECT_EQ(realtime.front(), kClockStart);
    EXPECT_EQ(realtime.back(), kClockStop);
    ASSERT_GT(pulses.size(), 60u);
    ASSERT_FALSE(notes.empty());
    EXPECT_DOUBLE_EQ(pulses[0].dueMs, notes[0].dueMs);  // the first pulse is the first tick
    int fast = 0, slow = 0;
    for (size_t i = 1; i < pulses.size(); ++i) {
      const double gap = pulses[i].dueMs - pulses[i - 1].dueMs;
      if (std::abs(gap - 1.0) < 1e-9) ++fast;        // 6 ms a tick
      else if (std::abs(gap - 2.0) < 1e-9) ++slow;   // 12 ms a tick
      else ADD_FAILURE() << "pulse " << i << " after " << gap << " ms";
      EXPECT_LE(pulses[i].arrivalMs, pulses[i].dueMs);
    }
    EXPECT_GT(fast, 50);
    EXPECT_GT(slow, 50);
    // Every note falls on a pulse: the clock and the notes share their anchor.
    for (const RecordedMessage& n : notes) {
      const bool onPulse = std::any_of(pulses.begin(), pulses.end(),
                                       [&](const RecordedMessage& p) { return p.dueMs == n.dueMs; });
      EXPECT_TRUE(onPulse) << "note due at " << n.dueMs;
    }
    EXPECT_LE(pulses.back().dueMs, stopMs);  // what was handed over for later was withdrawn
  }
}

// A device whose clock moves a whole period at a time is handed every message more than a period
// ahead, whatever the period.
TEST_F(Transport, LookaheadCoversTheDevicesPeriod) {
  for (const double period : {0.0, 21.3, 85.3}) {
    SCOPED_TRACE(period);
    periodMs = period;
    tracks.tracks.clear();
    tracks.Add("5C4 D E", 0);
    const double playMs = clock.NowMs();
    player->Play(0, 0);
    RunFor(300);
    const double lookahead = std::max(MidiOutputLibrary::kLookaheadMs,
                                      period + MidiOutputLibrary::kPeriodMarginMs);
    EXPECT_DOUBLE_EQ(library.LookaheadMs(), lookahead);
    player->Stop();
    const auto notes = Notes(device->Messages());
    ASSERT_GT(notes.size(), 10u);
    for (const RecordedMessage& m : notes) {
      // The first notes are handed over at Play, which starts a period (and a little) ahead.
      const double ahead = m.dueMs - playMs < lookahead ? period + 20 : lookahead;
      EXPECT_GE(m.dueMs - m.arrivalMs, ahead - 1e-9) << "due " << m.dueMs - playMs;
    }
  }
}

// Every refill runs on the player thread, none on the thread that pressed Play, and in time.
TEST_F(Transport, RefillsRunOnThePlayerThread) {
  tracks.Add("5C1", 0);
  tracks.Add("5E1", 1);
  std::mutex mutex;
  std::multiset<std::thread::id> fillers;
  player->SetFilledHook([&] {
    std::lock_guard<std::mutex> lock(mutex);
    fillers.insert(std::this_thread::get_id());
  });
  player->Play(0, 0);
  RunFor(400);
  player->Stop();
  EXPECT_EQ(library.stats().underruns, 0);
  EXPECT_EQ(library.stats().lateHandOvers, 0);
  EXPECT_GT(library.stats().blocks, 50);
  EXPECT_EQ(fillers.erase(std::this_thread::get_id()), 1u);  // Play's own first fill
  ASSERT_GT(fillers.size(), 50u);
  EXPECT_EQ(fillers.count(*fillers.begin()), fillers.size()) << "refills on several threads";
}

// Volume and mute apply to the notes handed over after the change, though the notes were taken
// from their tracks a block or two before: a change is heard after the look-ahead.
TEST_F(Transport, VolumeAndMuteApplyAtHandOver) {
  tracks.Add("5C16", 0);  // 64 ms notes: each block is taken well ahead of its hand-over
  player->Play(0, 0);
  RunFor(300);
  const double halved = clock.NowMs();
  tracks.tracks[0].volume = 50;
  RunFor(300);
  const double muted = clock.NowMs();
  tracks.tracks[0].mute = true;
  RunFor(300);
  player->Stop();
  int full = 0, half = 0, silent = 0;
  const int seedVelocity = tracks.tracks[0].seed[0].velocity;
  for (const RecordedMessage& m : Notes(device->Messages())) {
    if (m.status != StatusOf(kNoteOn, 0)) continue;
    const int percent = m.arrivalMs <= halved ? 100 : m.arrivalMs <= muted ? 50 : 0;
    EXPECT_EQ(m.data2, seedVelocity * percent / 100) << "handed over at " << m.arrivalMs;
    (percent == 100 ? full : percent == 50 ? half : silent)++;
  }
  EXPECT_GT(full, 2);
  EXPECT_GT(half, 2);
  EXPECT_GT(silent, 2);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// A device that queues notes and plays the track levels itself is handed them its queue's length
// ahead, with their raw velocity and their track; a volume or mute change in the tracks reaches
// it within one wake of the player thread, long before the notes handed over already are played.
TEST_F(Transport, QueuingDeviceTakesNotesFarAheadAndHearsLevelsAtOnce) {
  queueAheadMs = kQueueAheadMs;
  playsLevels = true;
  tracks.Add("5C16", 0);
  tracks.Add("4E16", 1);
  player->Play(0, 0);
  RunFor(400);
  const double halved = clock.NowMs();
  tracks.tracks[0].volume = 50;
  RunFor(200);
  const double muted = clock.NowMs();
  tracks.tracks[1].mute = true;
  RunFor(200);
  EXPECT_DOUBLE_EQ(library.LookaheadMs(), kQueueAheadMs);
  player->Stop();
  const int seed0 = tracks.tracks[0].seed[0].velocity, seed1 = tracks.tracks[1].seed[0].velocity;
  int far = 0;
  for (const RecordedMessage& m : Notes(device->Messages())) {
    if (KindOf(m.status) != kNoteOn) continue;
    const int channel = ChannelOf(m.status);
    EXPECT_EQ(m.track, channel);  // the tracks are on channels 0 and 1
    EXPECT_EQ(m.data2, channel == 0 ? seed0 : seed1) << "a velocity not left raw";
    if (m.dueMs - m.arrivalMs >= kQueueAheadMs - 1e-9) ++far;
  }
  EXPECT_GT(far, 10);
  auto heard = [&](int track, int level, double after) {
    for (const RecordedLevel& l : device->Levels())
      if (l.track == track && l.level == level && l.atMs >= after) return l.atMs - after;
    return 1e9;
  };
  EXPECT_LE(heard(0, 50, halved), MidiOutputLibrary::kMaxSleepMs);
  EXPECT_LE(heard(1, TrackLevels::kMuted, muted), MidiOutputLibrary::kMaxSleepMs);
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// The transport over the real output library, playing into a device that records what it is
// given, at a few milliseconds a tick, on a manual clock (tests/support/TransportTestSupport.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tests/support/TransportTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingDevice.h"

namespace velk {
namespace {

using testing_support::FakeTracks;
using testing_support::UiQueue;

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

TEST_F(Transport, DoneMessagesNeedLParam255AndPickTheBuffer) {
  tracks.Add("5C4 D E F G A", 0);
  player->Play(0, 0);
  player->Stop();
  const std::string one = testing_support::BlockText(player->buffer1());
  const std::string two = testing_support::BlockText(player->buffer2());
  player->OnBufferDone(0, 254);
  player->OnBufferDone(1, 0);
  EXPECT_EQ(testing_support::BlockText(player->buffer1()), one);
  EXPECT_EQ(testing_support::BlockText(player->buffer2()), two);
  player->OnBufferDone(7, 255);  // any wParam but 0 is buffer 2
  EXPECT_EQ(testing_support::BlockText(player->buffer1()), one);
  EXPECT_EQ(testing_support::BlockText(player->buffer2()), "0:90:64:120 4:80:64:120 end@4");
  player->OnBufferDone(0, 255);
  EXPECT_EQ(testing_support::BlockText(player->buffer1()), "0:90:65:120 4:80:65:120 end@4");
}

TEST_F(Transport, DoneMessagesOfAnEarlierPlayAreDropped) {
  tracks.Add("5C4 D E F G A B", 0);
  player->Play(0, 0);
  RunFor(100, /*uiResponds=*/false);  // done messages queue up
  player->SetTempoFromSpeed(1000);  // the next Play posts nothing for seconds
  player->Play(0, 0);
  const std::string one = testing_support::BlockText(player->buffer1());
  const std::string two = testing_support::BlockText(player->buffer2());
  EXPECT_GT(ui.Pump(), 0);
  EXPECT_EQ(testing_support::BlockText(player->buffer1()), one);
  EXPECT_EQ(testing_support::BlockText(player->buffer2()), two);
  player->Stop();
}

// A buffer refilled after its block was due is an underrun: counted once, its notes are handed
// over late, and the timeline does not move.
TEST_F(Transport, LateRefillIsAnUnderrunThatKeepsTheTimeline) {
  tracks.Add("5C4 D E F G A B", 0);
  player->Play(0, 0);
  // Blocks of 16 ms from 20 ms on: the window refills nothing until block 3 is due (52 ms) but
  // block 4 is not yet (68 ms).
  RunFor(60, /*uiResponds=*/false);
  const double refilledAt = clock.NowMs();
  RunFor(200);
  EXPECT_EQ(library.stats().underruns, 1);
  std::vector<RecordedMessage> onsets;
  for (const auto& m : Notes(device->Messages()))
    if (KindOf(m.status) == kNoteOn) onsets.push_back(m);
  ASSERT_GE(onsets.size(), 7u);
  for (size_t i = 0; i < onsets.size(); ++i)
    EXPECT_DOUBLE_EQ(onsets[i].dueMs - onsets[0].dueMs, 16.0 * static_cast<double>(i)) << i;
  EXPECT_EQ(onsets[2].arrivalMs, refilledAt);
  EXPECT_LT(onsets[2].dueMs, refilledAt);
  player->Stop();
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
  Settle(true);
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
  player->Attach(nullptr, ui.Poster());
  player->SetTempoFromSpeed(4);
  player->Play(0, 0);
  EXPECT_EQ(testing_support::BlockText(player->buffer1()), "nothing@1000");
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

// Refilled on the player thread, the music never waits for a window that does not answer.
TEST_F(Transport, RefillsDoNotWaitForTheWindow) {
  tracks.Add("5C1", 0);
  tracks.Add("5E1", 1);
  player->Attach(&tracks, nullptr);
  player->SetTempoFromSpeed(4);
  int fills = 0;
  player->SetFilledHook([&] { ++fills; });
  player->Play(0, 0);
  RunFor(400, /*uiResponds=*/false);
  player->Stop();
  EXPECT_EQ(library.stats().underruns, 0);
  EXPECT_GT(library.stats().blocks, 50);
  EXPECT_GT(fills, 50);
  EXPECT_EQ(ui.Pump(), 0);  // nothing was left for the window to do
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

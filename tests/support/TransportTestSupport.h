// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tracks whose generators repeat their seed note exactly (weight 1 on the note a cycle earlier,
// no noise, no offsets), and the transport over the real output library on devices that record
// what they are given, refilling on the player thread as in the program, on a manual clock that
// RunFor moves on whenever the player thread waits for it, so that nothing sleeps and every run
// takes the same course.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/TrackGenerator.h"
#include "tests/support/ManualClock.h"
#include "transport/Player.h"
#include "tests/support/RecordingDevice.h"

namespace velk::testing_support {

struct FakeTrack {
  int channel = 0;
  int program = 0;
  // Changed by a test while the player thread reads them, as a slider or the mute box would be.
  std::atomic<int> volume{100};
  std::atomic<bool> mute{false};
  CNoteList seed;
  std::unique_ptr<CTrackGenerator> generator = std::make_unique<CTrackGenerator>();
};

class FakeTracks : public PlayerTracks {
 public:
  FakeTrack& Add(const std::string& seedText, int channel) {
    tracks.emplace_back();
    FakeTrack& t = tracks.back();
    t.seed.ParseSeed(seedText);
    t.channel = channel;
    return t;
  }
  int TrackCount() const override { return static_cast<int>(tracks.size()); }
  int TrackChannel(int i) const override { return tracks[i].channel; }
  int TrackProgram(int i) const override { return tracks[i].program; }
  int TrackVolume(int i) const override { return tracks[i].volume; }
  bool TrackMuted(int i) const override { return tracks[i].mute; }
  CTrackGenerator& TrackGenerator(int i) override { return *tracks[i].generator; }
  bool ApplySettings(int i) override {
    FakeTrack& t = tracks[i];
    CTrackGenerator& g = *t.generator;
    ++applied;
    if (t.seed.count() == 0) {
      g.active = false;
      return false;
    }
    g.Prepare(t.seed);
    g.weights.fill(0);
    g.weights[0] = 1;
    g.pitchNoise = g.durationNoise = g.velocityNoise = 0;
    g.pitchOffset = g.durationOffset = g.velocityOffset = 0;
    g.meterBias = 0;
    if (configure) configure(g);
    return true;
  }
  void EnableTrackEditing(bool enable) override { editingEnabled = enable; }

  std::deque<FakeTrack> tracks;
  // Called on each generator as it is prepared, after the settings above.
  std::function<void(CTrackGenerator&)> configure;
  bool editingEnabled = true;
  int applied = 0;
};

// A block as text, "time:status:data1:data2" per record and "end@time" for the marker.
inline std::string BlockText(const MidiEvent* b) {
  std::string s;
  if (b[0].data1 == MIDI_NOTHING_TO_PLAY) return "nothing@" + std::to_string(b[0].time);
  char item[48];
  for (int i = 0; i < kBufferEvents; ++i) {
    if (b[i].data1 == MIDI_END_OF_BLOCK) return s + "end@" + std::to_string(b[i].time);
    std::snprintf(item, sizeof item, "%d:%02X:%d:%d ", b[i].time, b[i].status, b[i].data1,
                  b[i].data2);
    s += item;
  }
  return s + "no end";
}

struct ManualPlayback {
  ManualClock clock{1000};  // the player thread's waits and the devices' time
  double periodMs = 0;      // the devices opened say this of themselves
  bool takesClock = false;
  double queueAheadMs = 0;
  bool playsLevels = false;
  int opened = 0;
  std::shared_ptr<RecordingLog> device;  // what the latest device opened was given
  MidiOutputLibrary library{[this](int, int*, std::string*) {
                              ++opened;
                              device = std::make_shared<RecordingLog>();
                              auto made = std::make_unique<RecordingDevice>(device, clock);
                              made->periodMs = periodMs;
                              made->takesClock = takesClock;
                              made->queueAheadMs = queueAheadMs;
                              made->playsLevels = playsLevels;
                              return made;
                            },
                            clock};
  FakeTracks tracks;
  std::unique_ptr<CPlayer> player;

  // A transport at 4 ms a tick, resting 30 ms, starting again without a pause.
  void StartTransport() {
    library.setRestMs(30);
    player = std::make_unique<CPlayer>(library, clock);
    player->Attach(&tracks);
    player->SetRestartPause(std::chrono::milliseconds(0));
    player->SetTempoFromSpeed(4);
  }
  // Lets the player thread run until only time can move it on.
  void Settle() {
    if (library.playing()) clock.AwaitBlocked();
  }
  // Plays for ms on the clock, moving it on to each time the player thread waits for.
  void RunFor(double ms) {
    const double until = clock.NowMs() + ms;
    for (;;) {
      Settle();
      if (clock.NowMs() >= until) return;
      clock.AdvanceTo(library.playing() ? std::min(clock.AwaitBlocked(), until) : until);
    }
  }
};

}  // namespace velk::testing_support

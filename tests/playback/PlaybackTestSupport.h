// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tracks whose generators repeat their seed note exactly (weight 1 on the note a cycle earlier,
// no noise, no offsets), and a user-interface queue that the test pumps.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/TrackGenerator.h"
#include "playback/Player.h"

namespace velk::testing_support {

struct FakeTrack {
  int channel = 0;
  int program = 0;
  int volume = 100;
  bool mute = false;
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
    return true;
  }
  void EnableTrackEditing(bool enable) override { editingEnabled = enable; }

  std::deque<FakeTrack> tracks;
  bool editingEnabled = true;
  int applied = 0;
};

// Stands in for the window's event loop: done messages are queued here and run when pumped.
class UiQueue {
 public:
  PostToUi Poster() {
    return [this](std::function<void()> f) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(f));
    };
  }
  // Runs what has been posted; returns how many ran.
  int Pump() {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready.swap(queue_);
    }
    for (auto& f : ready) f();
    return static_cast<int>(ready.size());
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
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

}  // namespace velk::testing_support

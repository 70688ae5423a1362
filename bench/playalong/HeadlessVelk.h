// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// VELK without a window, wired as the window wires it: a composition model, the output library on
// "JACK: VELK out", a player attached to the model, the MIDI input handing every message to
// PlayAlong, and PlayAlong over a transport that is the player. The model's tempo and track
// changes reach the player as the window passes them on. The owner thread is the bench's main
// thread, which calls Apply every 10 ms.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "composition/CompositionModel.h"
#include "composition/PlayAlong.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "transport/Player.h"

namespace velk_bench {

// The window's Play, Stop and Continue, over the player.
class PlayerTransport : public velk::PlayAlongTransport {
 public:
  PlayerTransport(velk::CPlayer& player, velk::MidiOutputLibrary& library)
      : player_(player), library_(library) {}
  bool Playing() const override { return player_.playing(); }
  void Start() override { player_.Play(0, 0); }
  void Stop() override { player_.Stop(); }
  void Continue() override;
  velk::SoundingPosition Sounding() const override { return library_.Sounding(); }

 private:
  velk::CPlayer& player_;
  velk::MidiOutputLibrary& library_;
};

class HeadlessVelk : public velk::CompositionObserver {
 public:
  // pulseCapacity: how many clock pulses' arrival times to keep.
  explicit HeadlessVelk(size_t pulseCapacity);
  ~HeadlessVelk() override;

  // Takes the composition, finds "JACK: VELK out" and opens the input; "" when done, else why not.
  std::string Open(const velk::Composition& composition);
  void Close();

  // One round of the owner thread: Apply, with its messages printed. Returns what it applied.
  velk::PlayAlong::Applied Apply();

  velk::CompositionModel& model() { return model_; }
  velk::CPlayer& player() { return player_; }
  velk::MidiOutputLibrary& library() { return library_; }
  velk::PlayAlong& playAlong() { return playAlong_; }
  velk::MidiInput& input() { return *input_; }

  // The tempos the model took, in order (each TempoChanged).
  const std::vector<int>& tempos() const { return tempos_; }
  void ClearTempos() { tempos_.clear(); }
  // Arrival times (steady clock, ms) of the clock pulses the input handed on, while counting.
  void CountPulses(bool on) { countPulses_.store(on, std::memory_order_release); }
  size_t pulses() const { return pulseCount_.load(std::memory_order_acquire); }
  double PulseMs(size_t i) const { return pulseMs_[i]; }

  // CompositionObserver: as the window passes changes on to the player.
  void TempoChanged() override;
  void TrackChanged(int i) override;
  void TracksChanged() override;

 private:
  void Heard(const velk::MidiInputMessage& message);

  velk::CompositionModel model_;
  velk::MidiOutputLibrary library_;
  velk::CPlayer player_;
  PlayerTransport transport_;
  velk::PlayAlong playAlong_;
  std::unique_ptr<velk::MidiInput> input_;
  std::vector<int> tempos_;
  std::atomic<bool> countPulses_{false};
  std::vector<double> pulseMs_;  // written by the input thread only
  std::atomic<size_t> pulseCount_{0};
};

}  // namespace velk_bench

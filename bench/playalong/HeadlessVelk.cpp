// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadlessVelk.h"

#include <cstdio>

#include "composition/TempoSpeed.h"
#include "midi/Clock.h"
#include "midi/MidiBytes.h"

namespace velk_bench {
namespace {

// Wires a windowless VELK: the constructor builds model, library, player, transport and PlayAlong
// in member order and observes the model. Open loads the composition, attaches the player, picks
// the output device by name and opens the MIDI input, whose callback Heard records pulse times and
// forwards every message to PlayAlong. Apply is one round of the owner thread, and the observer
// callbacks push tempo and track levels to the player. input() needs a successful Open first.
constexpr const char* kVelkOutDevice = "JACK: VELK out";

}  // namespace

void PlayerTransport::Continue() { player_.Resume(); }

// pulseMs_ is sized up front so Heard never allocates; pulses beyond its capacity are not
// recorded.
HeadlessVelk::HeadlessVelk(size_t pulseCapacity)
    : library_(velk::OpenSystemMidiDevice),
      player_(library_),
      transport_(player_, library_),
      playAlong_(model_, transport_),
      pulseMs_(pulseCapacity, 0.0) {
  model_.AddObserver(this);
}

// Close runs first so the player and input are stopped before the observer registration goes.
HeadlessVelk::~HeadlessVelk() {
  Close();
  model_.RemoveObserver(this);
}

std::string HeadlessVelk::Open(const velk::Composition& composition) {
  const velk::Messages messages = model_.Take(composition);
  for (const std::string& m : messages) std::fprintf(stderr, "VELK: %s\n", m.c_str());
  player_.Attach(&model_);
  // Notes already taken from their tracks are refitted to a chord played as they are handed over.
  player_.SetLiveChord(&model_.liveChord());
  player_.SetTempoFromSpeed(model_.speed());
  const std::vector<std::string> names = velk::MidiOutputDeviceNames();
  // -2 can never come from i - 1, so it marks a missing device; if the name appears twice, the
  // last match wins.
  int device = -2;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == kVelkOutDevice) device = static_cast<int>(i) - 1;  // entry 0 is device -1
  if (device == -2) return std::string("no device named \"") + kVelkOutDevice + "\"";
  player_.SetDevice(device);
  input_ = std::make_unique<velk::MidiInput>([this](const velk::MidiInputMessage& m) { Heard(m); });
  const std::string why = input_->Open();
  if (!why.empty()) return "the input did not open: " + why;
  return {};
}

void HeadlessVelk::Close() {
  if (player_.playing()) player_.Stop();
  if (input_) input_->Close();
  input_.reset();
}

velk::PlayAlong::Applied HeadlessVelk::Apply() {
  velk::PlayAlong::Applied applied = playAlong_.Apply(velk::SteadyClock().NowMs());
  for (const std::string& m : applied.messages) std::fprintf(stderr, "VELK: %s\n", m.c_str());
  std::string problem;
  while (input_ && input_->TakeProblem(&problem)) std::fprintf(stderr, "VELK input: %s\n", problem.c_str());
  return applied;
}

void HeadlessVelk::TempoChanged() {
  player_.SetTempoFromSpeed(model_.speed());
  // Appends after every change, so repeats of the same tempo are listed too.
  tempos_.push_back(velk::TempoOfSpeed(model_.speed()));
}

void HeadlessVelk::TrackChanged(int i) {
  player_.SetTrackLevel(i, model_.TrackVolume(i), model_.TrackMuted(i));
}

void HeadlessVelk::TracksChanged() {
  for (int i = 0; i < model_.TrackCount(); ++i) TrackChanged(i);
}

void HeadlessVelk::Heard(const velk::MidiInputMessage& message) {
  // The release store of the count follows the slot write, so a reader that loads pulses() with
  // acquire sees every time below that count.
  if (message.status == velk::kClockTick && countPulses_.load(std::memory_order_acquire)) {
    const size_t n = pulseCount_.load(std::memory_order_relaxed);
    if (n < pulseMs_.size()) {
      pulseMs_[n] = message.atMs;
      pulseCount_.store(n + 1, std::memory_order_release);
    }
  }
  playAlong_.Take(message);
}

}  // namespace velk_bench

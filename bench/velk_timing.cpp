// SPDX-License-Identifier: GPL-3.0-or-later
// velk_timing [seconds]: 16 tracks of sixteenth notes at tempo 400 and at tempo 90, played by the
// output library into a device that records when each event reaches it and when it is due.
// An event sounds at max(arrival, due); its error is that minus its ideal time, the start plus
// its tick times the tick's length.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/Composition.h"
#include "playback/Player.h"
#include "playback/RecordingDevice.h"
#include "composition/CompositionModel.h"

using namespace velk;

namespace {

// The window's event loop: done messages run here, on the main thread.
class UiQueue {
 public:
  void Post(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(f));
  }
  void Pump() {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready.swap(queue_);
    }
    for (auto& f : ready) f();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void Measure(int tempo, double seconds) {
  Composition c;
  c.speed = 15000 / tempo;
  for (int i = 0; i < 16; ++i) {
    TrackRecord t;
    t.channel = i;
    t.seedText = "5C1 D E F";  // sixteenth notes: one tick each, and no noise to vary them
    for (int k : {kSliderPR, kSliderDR, kSliderVR}) t.sliders[k] = 100;
    c.tracks.push_back(t);
  }
  CompositionModel tracks;
  tracks.Take(c);

  auto log = std::make_shared<RecordingLog>();
  MidiOutputLibrary library([&](int, int*, std::string*) { return std::make_unique<RecordingDevice>(log); });
  UiQueue ui;
  CPlayer player(library);
  player.Attach(&tracks, [&](std::function<void()> f) { ui.Post(std::move(f)); });
  player.SetTempoFromSpeed(c.speed);
  player.Play(0, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    ui.Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const int underruns = library.stats().underruns;
  player.Stop();

  // Channel 0's note-ons fall on every tick: the i-th is due at tick i.
  std::vector<double> errors, leads;
  double start = 0;
  for (const RecordedMessage& m : log->Messages()) {
    if (!m.scheduled || m.cancelled || m.status != StatusOf(kNoteOn, 0)) continue;
    if (errors.empty()) start = m.dueMs;
    const double ideal = start + static_cast<double>(errors.size()) * c.speed;
    errors.push_back(std::max(m.arrivalMs, m.dueMs) - ideal);
    leads.push_back(m.dueMs - m.arrivalMs);
  }
  if (errors.size() < 2) {
    std::printf("tempo %d: too few events\n", tempo);
    return;
  }
  std::vector<double> magnitudes;
  for (double e : errors) magnitudes.push_back(std::abs(e));
  std::printf("tempo %d (speed %d), %zu ticks; events handed over ahead of time by min=%.2f "
              "p50=%.2f ms\n",
              tempo, c.speed, errors.size(), *std::min_element(leads.begin(), leads.end()),
              Percentile(leads, 0.5));
  std::printf("timing: p50=%.3f ms p99=%.3f ms max=%.3f ms drift=%.3f ms underruns=%d\n",
              Percentile(magnitudes, 0.5), Percentile(magnitudes, 0.99),
              *std::max_element(magnitudes.begin(), magnitudes.end()),
              errors.back() - errors.front(), underruns);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  Measure(400, seconds);
  Measure(90, seconds);
  return 0;
}

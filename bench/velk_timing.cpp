// SPDX-License-Identifier: GPL-3.0-or-later
// velk_timing [seconds] [--stall]: 16 tracks of sixteenth notes at tempo 400
// and at tempo 90, and of quarter notes at tempo 90, played by the output library into a device
// that records when each event reaches it and when it is due. An event sounds at max(arrival,
// due); its error is that minus its ideal time, the start plus its tick times the tick's length.
// --stall[=MS]: the window's thread stops for 50 ms (or MS) every second (a slow redraw, a dialog
// opening).
// Halfway through, track 0's volume is halved: the change's latency is how long after it notes
// still sounded at the old level, and when the first one at the new level sounded.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/Composition.h"
#include "transport/Player.h"
#include "tests/support/RecordingDevice.h"
#include "composition/CompositionModel.h"

using namespace velk;

namespace {

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Options {
  double seconds = 20;
  bool stall = false;
  int stallMs = 50;
};

void Measure(int tempo, int noteTicks, const Options& options) {
  const double seconds = options.seconds;
  Composition c;
  c.speed = 15000 / tempo;
  for (int i = 0; i < 16; ++i) {
    TrackRecord t;
    t.channel = i;
    // One note length throughout, and no noise to vary them.
    t.seedText = "5C" + std::to_string(noteTicks) + " D E F";
    for (int k : {kSliderPR, kSliderDR, kSliderVR}) t.sliders[k] = 100;
    c.tracks.push_back(t);
  }
  CompositionModel tracks;
  tracks.Take(c);

  auto log = std::make_shared<RecordingLog>();
  MidiOutputLibrary library([&](int, int*, std::string*) { return std::make_unique<RecordingDevice>(log); });
  CPlayer player(library);
  player.Attach(&tracks);
  player.SetTempoFromSpeed(c.speed);
  player.Play(0, 0);
  using Steady = std::chrono::steady_clock;
  const auto begin = Steady::now();
  const auto until = begin + std::chrono::duration<double>(seconds);
  auto nextStall = begin + std::chrono::seconds(1);
  bool changed = false;
  double changeMs = 0;
  while (Steady::now() < until) {
    if (!changed && Steady::now() >= begin + std::chrono::duration<double>(seconds / 2)) {
      // As the window does it: the track's volume, under the tracks' lock.
      const TracksLock hold = tracks.Lock();
      tracks.State(0).settings.sliders[kSliderVol] = 100 - tracks.State(0).settings.volume() / 2;
      changeMs = SteadyNowMs();
      changed = true;
    }
    if (options.stall && Steady::now() >= nextStall) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.stallMs));
      nextStall += std::chrono::seconds(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const int underruns = library.stats().underruns;
  player.Stop();

  // Channel 0's note-ons fall on every noteTicks ticks: the i-th is due at tick i * noteTicks.
  std::vector<double> errors, leads;
  double start = 0;
  int late = 0;
  int firstVelocity = -1;
  double lastOldMs = -1e300, firstNewMs = 1e300;
  for (const RecordedMessage& m : log->Messages()) {
    if (!m.scheduled || m.cancelled || m.status != StatusOf(kNoteOn, 0)) continue;
    if (errors.empty()) start = m.dueMs;
    const double ideal = start + static_cast<double>(errors.size()) * c.speed * noteTicks;
    errors.push_back(std::max(m.arrivalMs, m.dueMs) - ideal);
    // The first block is handed over at Play, a little ahead; after it, the look-ahead holds.
    if (m.dueMs > start + 1000) leads.push_back(m.dueMs - m.arrivalMs);
    if (m.arrivalMs > m.dueMs) ++late;
    if (firstVelocity < 0) firstVelocity = m.data2;
    if (m.data2 == firstVelocity) lastOldMs = std::max(lastOldMs, m.dueMs);
    else firstNewMs = std::min(firstNewMs, m.dueMs);
  }
  if (errors.size() < 2 || leads.empty()) {
    std::printf("tempo %d: too few events\n", tempo);
    return;
  }
  std::vector<double> magnitudes;
  for (double e : errors) magnitudes.push_back(std::abs(e));
  std::printf("tempo %d (speed %d), notes of %d ticks, %zu notes%s; events handed over ahead "
              "of time (after the first second) by min=%.2f p50=%.2f ms\n",
              tempo, c.speed, noteTicks, errors.size(), options.stall ? ", window stalling" : "",
              *std::min_element(leads.begin(), leads.end()), Percentile(leads, 0.5));
  std::printf("volume change: old level until %.1f ms after it, new level from %.1f ms after it\n",
              lastOldMs - changeMs, firstNewMs - changeMs);
  // The longer notes' seed is not one length throughout: they are there for the change only.
  if (noteTicks != 1) return;
  std::printf("timing: p50=%.3f ms p99=%.3f ms max=%.3f ms drift=%.3f ms underruns=%d late=%d\n",
              Percentile(magnitudes, 0.5), Percentile(magnitudes, 0.99),
              *std::max_element(magnitudes.begin(), magnitudes.end()),
              errors.back() - errors.front(), underruns, late);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stall") options.stall = true;
    else if (arg.rfind("--stall=", 0) == 0) {
      options.stall = true;
      options.stallMs = std::atoi(arg.c_str() + 8);
    }
    else options.seconds = std::atof(argv[i]);
  }
  Measure(400, 1, options);
  Measure(90, 1, options);
  Measure(90, 4, options);
  return 0;
}

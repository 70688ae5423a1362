// SPDX-License-Identifier: GPL-3.0-or-later
// Following MIDI clock. The client sends Start, then a pulse every 20.8333 ms (120 BPM, 24 a
// quarter note) at exact frames, then Stop; VELK plays the composition (tempo 120 already) with
// Sync on MIDI clock. A VELK tick is six pulses: each note-on is set against the grid of ticks
// through the first note-on, and how far it lies from that grid is its offset. Drift is how the
// offset moves from the first ten seconds to the last ten.
#include <cmath>
#include <string>

#include "Bench.h"
#include "midi/MidiBytes.h"

namespace velk_bench {
namespace {

// Drives VELK from a scheduled MIDI clock and measures where its note-ons land against that clock.
// MeasureClock switches PlayAlong to MIDI-clock sync and queues Start, every pulse and Stop on the
// test client at precomputed frames. It runs the bench past Stop, connecting the client once VELK
// plays, then restores internal sync. It keeps the note-ons between the first pulse and Stop and
// folds each onto the tick grid anchored at the first note-on. SpreadOf and Described summarize
// the offsets, followed by the tempos the model took and the pulse arrival times HeadlessVelk
// recorded.
constexpr int kBpm = 120;
constexpr int kPulsesPerQuarter = 24;
// At 48000 frames a second a pulse is 1000 frames, so a tick is 6000 frames (125 ms).
constexpr int kPulsesPerTick = 6;
// A note-on within 10 s after the first note-on counts as early, and one within 10 s before Stop
// counts as late.
constexpr double kWindowMs = 10000;

// Mean, smallest and largest value and their count; every field stays zero for an empty input.
struct Spread {
  double mean = 0, low = 0, high = 0;
  size_t count = 0;
};

Spread SpreadOf(const std::vector<double>& values) {
  Spread s;
  s.count = values.size();
  if (values.empty()) return s;
  // Seeding both bounds with the first value means min and max need no sentinel.
  s.low = s.high = values.front();
  for (double v : values) {
    s.mean += v;
    s.low = std::min(s.low, v);
    s.high = std::max(s.high, v);
  }
  s.mean /= static_cast<double>(values.size());
  return s;
}

std::string Described(const Spread& s, int decimals) {
  // An empty spread prints "-" rather than a mean of zero that looks like a measurement.
  if (s.count == 0) return "-";
  return Fixed(s.mean, decimals) + " [" + Fixed(s.low, decimals) + ", " + Fixed(s.high, decimals) +
         "] (n=" + std::to_string(s.count) + ")";
}

}  // namespace

// Sync is put back to internal and pulse counting is switched off before returning, but the tempo
// of 120 set here is left in the model.
void MeasureClock(Bench& bench, double minutes) {
  TestClient& client = bench.client;
  HeadlessVelk& velk = bench.velk;
  velk::PlayAlong& playAlong = velk.playAlong();
  const std::string m = "MIDI clock";
  velk.model().SetTempo(kBpm);
  velk::PlayAlongSettings settings = playAlong.settings();
  settings.sync = velk::SyncSource::kMidiClock;
  playAlong.SetSettings(settings);
  // Clearing tempos first makes tempos() list only the changes made while following this run's
  // clock.
  velk.ClearTempos();
  velk.CountPulses(true);

  // Frames per pulse, kept fractional: 48000 * 60 / (120 * 24) = 1000.
  const double pulseFrames = client.sampleRate() * 60.0 / (kBpm * kPulsesPerQuarter);
  // Each pulse is rounded from the first pulse on its own, so rounding never accumulates: pulse k
  // stays within half a frame of k * pulseFrames. The result wraps in 32 bits like JACK frame
  // time.
  const auto pulseFrame = [&](uint32_t first, int64_t k) {
    return first + static_cast<uint32_t>(std::llround(static_cast<double>(k) * pulseFrames));
  };
  // Reduces to minutes * 2880, so 5 minutes gives 14400 pulses.
  const int64_t pulses = std::llround(minutes * 60 * kBpm * kPulsesPerQuarter / 60.0);
  // Marks where this run's received messages begin, so note-ons from earlier runs are skipped.
  const size_t from = client.received();
  // Places the first pulse 100 ms out, which leaves room for Start 10 ms before it.
  const uint32_t first = bench.Soon() + client.FramesOf(100);
  client.Send(first - client.FramesOf(10), velk::kClockStart, 0, 0, 1);
  for (int64_t k = 0; k < pulses; ++k) client.Send(pulseFrame(first, k), velk::kClockTick, 0, 0, 1);
  // Stop goes 10 ms before where pulse `pulses` would fall, about 10.8 ms after the last pulse
  // actually sent.
  const uint32_t stop = pulseFrame(first, pulses) - client.FramesOf(10);
  client.Send(stop, velk::kClockStop, 0, 0, 1);
  // The device opens in the background after Start: connect its port as soon as it is there.
  bool playing = false;
  // The callback runs once per Apply round. The client connects only after VELK starts, because
  // its port appears only then.
  bench.RunUntil(stop + client.FramesOf(1000), [&](const velk::PlayAlong::Applied&) {
    if (!playing && velk.player().playing()) {
      playing = true;
      client.ConnectToVelk();
    }
  });
  // Shows whether VELK stopped on its own after Stop; if not, the bench stops it so the next
  // measurement starts stopped.
  const bool stopped = !velk.player().playing();
  if (!stopped) bench.Stop();
  velk.CountPulses(false);
  settings.sync = velk::SyncSource::kInternal;
  playAlong.SetSettings(settings);
  bench.RunFor(300);

  std::vector<NoteOn> notes;
  // Signed differences keep the window test correct across the wrap of the 32-bit frame counter.
  for (const NoteOn& n : bench.NoteOns(from))
    if (static_cast<int32_t>(n.frame - first) >= 0 && static_cast<int32_t>(n.frame - stop) < 0) notes.push_back(n);
  bench.Add(m, "pulses sent", std::to_string(pulses) + " over " + Fixed(minutes, 2) + " min",
            "Start, a pulse every " + Fixed(pulseFrames, 1) + " frames (" + Fixed(client.MsOf(1) * pulseFrames, 4) +
                " ms), Stop; " + std::to_string(client.late()) + " client messages late");
  bench.Add(m, "Start, Stop followed", std::string(playing ? "yes" : "no") + ", " + (stopped ? "yes" : "no"),
            "VELK played after Start; was stopped after Stop");
  if (notes.empty()) {
    bench.Add(m, "note-ons", "0", "none came while the clock ran");
    return;
  }
  const double tickFrames = kPulsesPerTick * pulseFrames;
  std::vector<double> early, late, all;
  // The late window is measured back from Stop, not from the last note-on.
  const double lengthMs = client.MsOf(static_cast<int32_t>(stop - notes.front().frame));
  for (const NoteOn& n : notes) {
    const double since = static_cast<double>(static_cast<int32_t>(n.frame - notes.front().frame));
    // Fold to the nearest tick: with tickFrames 6000, since = 12030 gives round(2.005) = 2 and an
    // offset of 30 frames (0.625 ms at 48 kHz); since = 11950 gives -50 frames, so a negative
    // offset means early.
    const double offset = client.MsOf(1) * (since - std::round(since / tickFrames) * tickFrames);
    const double sinceMs = client.MsOf(1) * since;
    all.push_back(offset);
    if (sinceMs < kWindowMs) early.push_back(offset);
    // In a run shorter than 20 s the windows overlap, and a note-on can count in both.
    if (sinceMs > lengthMs - kWindowMs) late.push_back(offset);
  }
  const Spread e = SpreadOf(early), l = SpreadOf(late), a = SpreadOf(all);
  // A fractional tick count measured from pulse 0, not from Start.
  const double firstTick = static_cast<int32_t>(notes.front().frame - first) / tickFrames;
  bench.Add(m, "first note", "tick " + Fixed(firstTick, 3) + " of the clock",
            "the first note-on after Start, in ticks (6 pulses) from pulse 0");
  bench.Add(m, "offset first 10 s ms", Described(e, 3), "mean [min, max]: note-on minus its tick on the clock, relative to the first note-on");
  bench.Add(m, "offset last 10 s ms", Described(l, 3), "the same over the last 10 s of the clock");
  bench.Add(m, "drift ms", Fixed(l.mean - e.mean, 3) + " over " + Fixed(lengthMs / 60000, 2) + " min",
            "mean offset of the last 10 s minus that of the first 10 s (goal: under 1 ms over 5 min)");
  bench.Add(m, "offset all ms", Described(a, 3), "every note-on while the clock ran");

  const std::vector<int>& tempos = velk.tempos();
  // The first element seeds both bounds; both stay 0 when no tempo was taken.
  int low = 0, high = 0;
  for (size_t i = 0; i < tempos.size(); ++i) {
    low = i ? std::min(low, tempos[i]) : tempos[i];
    high = i ? std::max(high, tempos[i]) : tempos[i];
  }
  bench.Add(m, "tempos taken", tempos.empty() ? "none (stayed " + std::to_string(kBpm) + ")"
                                              : std::to_string(tempos.size()) + " changes, min " + std::to_string(low) +
                                                    " max " + std::to_string(high),
            "the tempos the model took while following (TempoChanged)");
  std::vector<double> intervals;
  // With fewer than two recorded pulses there are no intervals, and every result below falls back
  // to its empty form.
  for (size_t i = 1; i < velk.pulses(); ++i) intervals.push_back(velk.PulseMs(i) - velk.PulseMs(i - 1));
  const Spread p = SpreadOf(intervals);
  double squares = 0;
  for (double v : intervals) squares += (v - p.mean) * (v - p.mean);
  // Population standard deviation (divides by n), taken as 0 when there are no intervals.
  const double deviation = intervals.empty() ? 0 : std::sqrt(squares / static_cast<double>(intervals.size()));
  bench.Add(m, "pulse interval ms", Described(p, 3) + " sd " + Fixed(deviation, 3),
            "mean [min, max] and standard deviation of the intervals between pulses as the input handed them on (atMs); " +
                std::to_string(velk.pulses()) + " pulses received");
}

}  // namespace velk_bench

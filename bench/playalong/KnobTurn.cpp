// SPDX-License-Identifier: GPL-3.0-or-later
// Knob turned to effect. A controller is learned for track 1's volume, swept once across its whole
// range (so it passes the pick-up point wherever the volume is), then turned back and forth
// between a loud and a quiet setting. A generated note's velocity before its track's volume lies
// in 64..127, so at volume L it sounds at L * 64 / 100 .. L * 127 / 100: when the ranges of the
// two settings do not overlap, each note-on tells which one it was played under. Through the
// built-in synthesizer (the other tracks muted, track 1 on the woodblock, whose strokes rise
// out of silence and die within a tick) each stroke's peak tells it: the loud setting's strokes
// are calibrated after the sweep, and a stroke below an eighth of their median was played quiet.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Bench.h"
#include "common/SliderIndex.h"
#include "composition/TrackSettings.h"
#include "midi/MidiBytes.h"

namespace velk_bench {
namespace {

constexpr int kKnob = 21;
constexpr int kKnobChannel = 0;
constexpr int kTrack = 0;  // on channel 1 in the bench's composition
constexpr int kLoud = 127, kQuiet = 16;
constexpr int kWoodblock = 115;

bool PlayedAt(int velocity, int level) {
  return velocity >= level * 64 / 100 && velocity <= level * 127 / 100;
}

struct LevelSeen {
  uint32_t frame;
  int level;
};

// A learned knob turned while VELK plays.
struct Turning {
  bool learned = false;
  std::vector<LevelSeen> seen;  // track 1's volume in the model, as each round of Apply saw it
  std::vector<uint32_t> turnedAt;
  uint32_t end = 0;
  uint32_t loudFrom = 0;  // after the sweep, a second at the loud setting
  size_t fromMessage = 0, fromPeak = 0;
};

Turning Turn(Bench& bench, int turns) {
  TestClient& client = bench.client;
  velk::PlayAlong& playAlong = bench.velk.playAlong();
  velk::CompositionModel& model = bench.velk.model();
  const velk::ControlTarget target{velk::ControlTarget::Kind::kSlider, kTrack, velk::kSliderVol};
  Turning run;
  playAlong.Learn(target);
  client.Send(bench.Soon(), velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, 64);
  run.learned = bench.RunUntilDone(2000, [](const velk::PlayAlong::Applied& a) { return a.learned; });
  if (!run.learned) {
    playAlong.CancelLearn();
    return run;
  }
  run.seen.push_back({client.Now(), model.TrackVolume(kTrack)});
  const auto watch = [&](const velk::PlayAlong::Applied&) {
    const int level = model.TrackVolume(kTrack);
    if (level != run.seen.back().level) run.seen.push_back({client.Now(), level});
  };
  // The sweep that picks the volume up, wherever it is.
  uint32_t at = bench.Soon();
  for (int v = 0; v <= 127; v += 8, at += client.FramesOf(20))
    client.Send(at, velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, static_cast<uint8_t>(v));
  client.Send(at, velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, kLoud);
  run.loudFrom = at + client.FramesOf(200);
  bench.RunUntil(at + client.FramesOf(1200), watch);

  run.fromMessage = client.received();
  run.fromPeak = client.peaks();
  std::uniform_real_distribution<double> gap(1200, 1800);
  at = bench.Soon();
  for (int k = 0; k < turns; ++k, at += client.FramesOf(gap(bench.random))) {
    run.turnedAt.push_back(at);
    client.Send(at, velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, k % 2 ? kLoud : kQuiet);
  }
  run.end = at;
  bench.RunUntil(at, watch);
  playAlong.Forget(target);
  return run;
}

// Track 1's volume before turn k and the one it took after it (-1: none), and when the model
// showed it.
void LevelsAround(const Turning& run, size_t k, int* before, int* after, uint32_t* changedAt) {
  // The server's frame as Apply's round reads it is an estimate, and a message comes in with its
  // whole cycle: a change can show a little before the controller's own frame.
  const uint32_t margin = 1024;
  const uint32_t t = run.turnedAt[k] - margin;
  const uint32_t next = (k + 1 < run.turnedAt.size() ? run.turnedAt[k + 1] : run.end) - margin;
  *before = run.seen.front().level;
  *after = -1;
  for (const LevelSeen& s : run.seen) {
    if (static_cast<int32_t>(s.frame - t) < 0) {
      *before = s.level;
    } else if (static_cast<int32_t>(s.frame - next) < 0) {
      if (*after < 0) *changedAt = s.frame;
      *after = s.level;
    }
  }
}

std::string Turned(int turns, int moved, int unheard) {
  return std::to_string(turns) + " (" + std::to_string(moved) + " moved the volume, " + std::to_string(unheard) +
         " of them unheard)";
}

// A stroke: a cycle much louder than the one before, and its peak over the next 20 ms.
struct Stroke {
  uint32_t frame;
  float peak;
};

std::vector<Stroke> Strokes(const TestClient& client, size_t from) {
  constexpr float kFloor = 1e-4f;
  std::vector<Stroke> strokes;
  const size_t n = client.peaks();
  for (size_t i = from + 1; i < n; ++i) {
    const float level = client.PeakAt(i).level;
    if (level < kFloor || level < 3 * std::max(client.PeakAt(i - 1).level, kFloor)) continue;
    float peak = level;
    for (size_t j = i + 1; j < n && j < i + 4; ++j) peak = std::max(peak, client.PeakAt(j).level);
    strokes.push_back({client.PeakAt(i).frame, peak});
  }
  return strokes;
}

}  // namespace

void MeasureKnob(Bench& bench, int turns) {
  TestClient& client = bench.client;
  const std::string m = "knob, JACK";
  bench.velk.model().SetTempo(120);
  bench.Play();
  bench.RunFor(1000);
  const Turning run = Turn(bench, turns);
  bench.Stop();
  bench.velk.model().SetSlider(kTrack, velk::kSliderVol, 0);
  bench.RunFor(300);
  bench.Add(m, "learned", run.learned ? "yes" : "no", "Learn for track 1's volume, then controller 21 on channel 1 moved");
  if (!run.learned) return;

  const std::vector<NoteOn> notes = bench.NoteOns(run.fromMessage);
  std::vector<double> toModel, toEffect, toNext;
  int moved = 0, unheard = 0;
  for (size_t k = 0; k < run.turnedAt.size(); ++k) {
    const uint32_t t = run.turnedAt[k];
    const uint32_t next = k + 1 < run.turnedAt.size() ? run.turnedAt[k + 1] : run.end;
    int before = 0, after = -1;
    uint32_t changedAt = 0;
    LevelsAround(run, k, &before, &after, &changedAt);
    if (after < 0 || after == before) continue;
    ++moved;
    toModel.push_back(std::max(0.0, client.MsOf(static_cast<int32_t>(changedAt - t))));
    bool first = true, found = false;
    for (const NoteOn& n : notes) {
      const int32_t since = static_cast<int32_t>(n.frame - t);
      if (since < 0 || static_cast<int32_t>(n.frame - next) >= 0 || n.channel != kTrack) continue;
      if (first) toNext.push_back(client.MsOf(since));
      first = false;
      if (PlayedAt(n.velocity, after) && !PlayedAt(n.velocity, before)) {
        toEffect.push_back(client.MsOf(since));
        found = true;
        break;
      }
    }
    if (!found) ++unheard;
  }
  bench.Add(m, "turns", Turned(turns, moved, unheard),
            "controller values 127 and 16 in turn, 1.2-1.8 s apart, after a sweep 0..127, at tempo 120");
  bench.Add(m, "to the model ms", MedianWorst(Summarize(toModel)),
            "median / worst: the controller to the round of Apply (every 10 ms) that shows the new volume in the model (by the server's frame as estimated then; 0 when within the same period)");
  bench.Add(m, "to effect ms", MedianWorst(Summarize(toEffect)),
            "median / worst: the controller to the first track-1 note-on on VELK:out whose velocity only the new volume gives");
  bench.Add(m, "to next note ms", MedianWorst(Summarize(toNext)),
            "median / worst: the controller to the first track-1 note-on after it, whatever its velocity");
}

void MeasureKnobSynthesizer(Bench& bench, int turns) {
  TestClient& client = bench.client;
  velk::CompositionModel& model = bench.velk.model();
  velk::CPlayer& player = bench.velk.player();
  const std::string m = "knob, synthesizer";
  const int device = player.device();
  const int program = model.settings(kTrack).program;
  for (int i = 0; i < model.TrackCount(); ++i)
    if (i != kTrack) model.SetOption(i, velk::TrackOption::Mute, true);
  model.SetProgram(kTrack, kWoodblock);
  model.SetTempo(120);
  player.SetDevice(velk::kMidiMapper);
  player.Play(0, 0);
  // The synthesizer opens in the background on the first play; its ports come with it.
  bool connected = false;
  for (int k = 0; k < 500 && !(connected = client.ConnectToSynthesizer()); ++k) bench.RunFor(20);
  bench.RunFor(1000);
  const Turning run = Turn(bench, turns);
  bench.Stop();
  model.SetSlider(kTrack, velk::kSliderVol, 0);
  model.SetProgram(kTrack, program);
  for (int i = 0; i < model.TrackCount(); ++i)
    if (i != kTrack) model.SetOption(i, velk::TrackOption::Mute, false);
  player.SetDevice(device);
  bench.RunFor(300);
  if (!connected || !run.learned) {
    bench.Add(m, "played", "no", connected ? "the controller was not learned" : "no synthesizer ports came");
    return;
  }

  std::vector<float> loud;
  for (const Stroke& s : Strokes(client, 0))
    if (static_cast<int32_t>(s.frame - run.loudFrom) >= 0 && static_cast<int32_t>(s.frame - run.turnedAt.front()) < 0)
      loud.push_back(s.peak);
  if (loud.empty()) {
    bench.Add(m, "strokes", "none", "nothing was heard at the loud setting after the sweep");
    return;
  }
  std::sort(loud.begin(), loud.end());
  const float threshold = loud[loud.size() / 2] / 8;
  const std::vector<Stroke> strokes = Strokes(client, run.fromPeak);
  std::vector<double> toEffect, toNext;
  int moved = 0, unheard = 0;
  for (size_t k = 0; k < run.turnedAt.size(); ++k) {
    const uint32_t t = run.turnedAt[k];
    const uint32_t next = k + 1 < run.turnedAt.size() ? run.turnedAt[k + 1] : run.end;
    int before = 0, after = -1;
    uint32_t changedAt = 0;
    LevelsAround(run, k, &before, &after, &changedAt);
    if (after < 0 || after == before) continue;
    ++moved;
    bool first = true, found = false;
    for (const Stroke& s : strokes) {
      const int32_t since = static_cast<int32_t>(s.frame - t);
      if (since < 0 || static_cast<int32_t>(s.frame - next) >= 0) continue;
      if (first) toNext.push_back(client.MsOf(since));
      first = false;
      if ((s.peak > threshold) == (after > before)) {
        toEffect.push_back(client.MsOf(since));
        found = true;
        break;
      }
    }
    if (!found) ++unheard;
  }
  bench.Add(m, "turns", Turned(turns, moved, unheard),
            "the same turns, heard through the built-in synthesizer (other tracks muted, track 1 on the woodblock); " +
                std::to_string(loud.size()) + " loud strokes calibrate");
  bench.Add(m, "to audible effect ms", MedianWorst(Summarize(toEffect)),
            "median / worst: the controller to the first stroke on the synthesizer's audio whose peak is on the new "
            "side of an eighth of the loud strokes' median peak (start of its 256-frame cycle)");
  bench.Add(m, "to next stroke ms", MedianWorst(Summarize(toNext)),
            "median / worst: the controller to the first stroke heard after it, whatever its peak");
}

}  // namespace velk_bench

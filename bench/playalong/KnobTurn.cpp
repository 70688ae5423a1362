// SPDX-License-Identifier: GPL-3.0-or-later
// Knob turned to effect. A controller is learned for track 1's volume, swept once across its whole
// range (so it passes the pick-up point wherever the volume is), then turned back and forth
// between a loud and a quiet setting. A generated note's velocity before its track's volume lies
// in 64..127, so at volume L it sounds at L * 64 / 100 .. L * 127 / 100: when the ranges of the
// two settings do not overlap, each note-on tells which one it was played under.
#include <cstdio>
#include <string>

#include "Bench.h"
#include "common/SliderIndex.h"
#include "midi/MidiBytes.h"

namespace velk_bench {
namespace {

constexpr int kKnob = 21;
constexpr int kKnobChannel = 0;
constexpr int kTrack = 0;  // on channel 1 in the bench's composition
constexpr int kLoud = 127, kQuiet = 16;

bool PlayedAt(int velocity, int level) {
  return velocity >= level * 64 / 100 && velocity <= level * 127 / 100;
}

struct LevelSeen {
  uint32_t frame;
  int level;
};

}  // namespace

void MeasureKnob(Bench& bench, int turns) {
  TestClient& client = bench.client;
  velk::PlayAlong& playAlong = bench.velk.playAlong();
  velk::CompositionModel& model = bench.velk.model();
  const std::string m = "knob";
  const velk::ControlTarget target{velk::ControlTarget::Kind::kSlider, kTrack, velk::kSliderVol};
  model.SetTempo(120);
  bench.Play();
  bench.RunFor(1000);

  playAlong.Learn(target);
  client.Send(bench.Soon(), velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, 64);
  const bool learned = bench.RunUntilDone(2000, [](const velk::PlayAlong::Applied& a) { return a.learned; });
  bench.Add(m, "learned", learned ? playAlong.MappingName(target) : "no",
            "Learn for track 1's volume, then controller 21 on channel 1 moved");
  if (!learned) {
    playAlong.CancelLearn();
    bench.Stop();
    return;
  }

  std::vector<LevelSeen> seen{{client.Now(), model.TrackVolume(kTrack)}};
  const auto watch = [&](const velk::PlayAlong::Applied&) {
    const int level = model.TrackVolume(kTrack);
    if (level != seen.back().level) seen.push_back({client.Now(), level});
  };
  // The sweep that picks the volume up, wherever it is.
  uint32_t at = bench.Soon();
  for (int v = 0; v <= 127; v += 8, at += client.FramesOf(20))
    client.Send(at, velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, static_cast<uint8_t>(v));
  client.Send(at, velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, kLoud);
  bench.RunUntil(at + client.FramesOf(1000), watch);

  const size_t from = client.received();
  std::uniform_real_distribution<double> gap(1200, 1800);
  std::vector<uint32_t> turnedAt;
  at = bench.Soon();
  for (int k = 0; k < turns; ++k, at += client.FramesOf(gap(bench.random))) {
    turnedAt.push_back(at);
    client.Send(at, velk::StatusOf(velk::kControlChange, kKnobChannel), kKnob, k % 2 ? kLoud : kQuiet);
  }
  bench.RunUntil(at, watch);
  bench.Stop();
  playAlong.Forget(target);
  model.SetSlider(kTrack, velk::kSliderVol, 0);
  bench.RunFor(300);

  const std::vector<NoteOn> notes = bench.NoteOns(from);
  std::vector<double> toModel, toEffect, toNext;
  int moved = 0, unmoved = 0, unheard = 0;
  for (size_t k = 0; k < turnedAt.size(); ++k) {
    const uint32_t t = turnedAt[k];
    const uint32_t next = k + 1 < turnedAt.size() ? turnedAt[k + 1] : at;
    int before = seen.front().level, after = -1;
    uint32_t changedAt = 0;
    for (const LevelSeen& s : seen) {
      if (static_cast<int32_t>(s.frame - t) < 0) {
        before = s.level;
      } else if (static_cast<int32_t>(s.frame - next) < 0) {
        if (after < 0) changedAt = s.frame;
        after = s.level;
      }
    }
    if (after < 0 || after == before) {
      ++unmoved;
      continue;
    }
    ++moved;
    toModel.push_back(client.MsOf(static_cast<int32_t>(changedAt - t)));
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
  bench.Add(m, "turns", std::to_string(turns) + " (" + std::to_string(moved) + " moved the volume, " +
                            std::to_string(unheard) + " of them unheard)",
            "controller values 127 and 16 in turn, 1.2-1.8 s apart, after a sweep 0..127");
  bench.Add(m, "to the model ms", MedianWorst(Summarize(toModel)),
            "median / worst: the controller to the round of Apply (every 10 ms) that shows the new volume in the model");
  bench.Add(m, "to JACK effect ms", MedianWorst(Summarize(toEffect)),
            "median / worst: the controller to the first track-1 note-on on VELK:out whose velocity only the new volume gives");
  bench.Add(m, "to next note ms", MedianWorst(Summarize(toNext)),
            "median / worst: the controller to the first track-1 note-on after it, whatever its velocity");
}

}  // namespace velk_bench

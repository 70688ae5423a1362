// SPDX-License-Identifier: GPL-3.0-or-later
// Seed capture of played phrases. Each phrase is played at tempo 120 (a tick is 125 ms) into an
// armed track while VELK plays; the phrase ends in a bar of silence. The seed text VELK writes is
// compared with the text expected, note by note, both read by the seed parser: the notation has
// no rests, so a note lasts until the next onset and the last as long as it was held; a velocity
// is written as the nearest of P (64), M (100) and F (127).
#include <cstdio>
#include <string>

#include "Bench.h"
#include "engine/NoteList.h"
#include "midi/MidiBytes.h"

namespace velk_bench {
namespace {

constexpr int kTrack = 3;  // the fourth track, on channel 4
constexpr int kChannel = 0;
constexpr int kTempo = 120;

struct Played {
  int pitch;
  int start;   // ticks
  int length;  // ticks
  int velocity;
  double offMs = 0;  // how far off the grid the onset is played
};

struct Phrase {
  const char* name;
  std::vector<Played> notes;
  const char* expected;
};

const std::vector<Phrase>& Phrases() {
  static const std::vector<Phrase> phrases = {
      {"arpeggio", {{60, 0, 4, 127}, {64, 4, 4, 127}, {67, 8, 4, 127}, {72, 12, 8, 127}}, "5C4F 5E4F 5G4F 6C8F"},
      {"accidentals, octaves",
       {{61, 0, 2, 127}, {63, 2, 2, 127}, {66, 4, 4, 127}, {70, 8, 4, 127}, {49, 12, 6, 127}},
       "5C#2F 5D#2F 5F#4F 5A#4F 4C#6F"},
      {"staccato, a rest", {{67, 0, 1, 127}, {67, 2, 1, 127}, {65, 4, 1, 127}, {64, 8, 4, 127}}, "5G2F 5G2F 5F4F 5E4F"},
      {"long and short", {{55, 0, 16, 127}, {57, 16, 1, 127}, {59, 17, 1, 127}, {60, 18, 6, 127}}, "4G16F 4A1F 4B1F 5C6F"},
      {"played loosely",
       {{62, 0, 3, 127, 0}, {65, 3, 3, 127, 30}, {69, 6, 2, 127, -35}, {74, 8, 8, 127, 20}},
       "5D3F 5F3F 5A2F 6D8F"},
      {"dynamics", {{60, 0, 2, 64}, {62, 2, 2, 100}, {64, 4, 2, 120}, {65, 6, 4, 85}}, "5C2P 5D2M 5E2F 5F4M"},
  };
  return phrases;
}

bool SameNotes(const std::string& a, const std::string& b) {
  velk::CNoteList x, y;
  if (!x.ParseSeed(a) || !y.ParseSeed(b) || x.count() != y.count()) return false;
  for (int i = 0; i < x.count(); ++i)
    if (x[i].pitch != y[i].pitch || x[i].duration != y[i].duration || x[i].velocity != y[i].velocity) return false;
  return true;
}

}  // namespace

void MeasureSeedCapture(Bench& bench) {
  TestClient& client = bench.client;
  velk::PlayAlong& playAlong = bench.velk.playAlong();
  velk::CompositionModel& model = bench.velk.model();
  const std::string m = "seed capture";
  velk::PlayAlongSettings settings = playAlong.settings();
  settings.captureAnyChannel = true;
  playAlong.SetSettings(settings);
  model.SetTempo(kTempo);
  bench.Play();
  bench.RunFor(500);
  const double tickMs = 15000.0 / kTempo;
  int equal = 0;
  for (const Phrase& phrase : Phrases()) {
    const velk::Messages armed = playAlong.Arm(kTrack);
    for (const std::string& message : armed) std::fprintf(stderr, "VELK: %s\n", message.c_str());
    const uint32_t at = bench.Soon() + client.FramesOf(100);
    // Note-ons and note-offs in the order of their frames.
    std::vector<std::pair<uint32_t, FramedMessage>> events;
    for (const Played& n : phrase.notes) {
      const uint32_t on = at + client.FramesOf(n.start * tickMs + n.offMs + 50);
      const uint32_t off = at + client.FramesOf((n.start + n.length) * tickMs + 50);
      events.push_back({on, {on, 3, {velk::StatusOf(velk::kNoteOn, kChannel), static_cast<uint8_t>(n.pitch), static_cast<uint8_t>(n.velocity)}}});
      events.push_back({off, {off, 3, {velk::StatusOf(velk::kNoteOff, kChannel), static_cast<uint8_t>(n.pitch), 0}}});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
      return static_cast<int32_t>(a.first - b.first) < 0;
    });
    for (const auto& e : events) client.Send(e.first, e.second.bytes[0], e.second.bytes[1], e.second.bytes[2]);
    const uint32_t end = events.back().first;
    // A bar of silence ends the phrase (the track's bar, 16 ticks at most); disarming ends it too.
    bool captured = false;
    bench.RunUntil(end, [&](const velk::PlayAlong::Applied& a) { captured = captured || a.captured; });
    std::string how = captured ? "VELK before the last note-off" : "a bar of silence";
    if (!captured)
      captured = bench.RunUntilDone(16 * tickMs + 1500, [](const velk::PlayAlong::Applied& a) { return a.captured; });
    if (!captured) {
      for (const std::string& message : playAlong.Arm(-1)) std::fprintf(stderr, "VELK: %s\n", message.c_str());
      captured = bench.RunUntilDone(500, [](const velk::PlayAlong::Applied& a) { return a.captured; });
      how = captured ? "disarming" : "nothing";
    }
    const std::string text = model.seedText(kTrack);
    const bool same = SameNotes(text, phrase.expected);
    equal += same;
    bench.Add(m, phrase.name, same ? "equal" : "NOT equal",
              std::string("expected \"") + phrase.expected + "\", VELK wrote \"" + text + "\" (ended by " + how + ")");
  }
  bench.Stop();
  bench.RunFor(300);
  bench.Add(m, "phrases equal", std::to_string(equal) + " of " + std::to_string(Phrases().size()),
            "seed text read by the seed parser: same pitches, durations and velocities as expected");
}

}  // namespace velk_bench

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator set-ups the benchmarks measure.

#include <memory>
#include <string>

#include "engine/TrackGenerator.h"
#include "harmony/HarmonyTable.h"

namespace velk::bench {

struct NoteScenario {
  std::string seed;
  std::string harmony;
  bool worstMeter = false;
};

// A seed of n notes (a 16-note melody, repeated or cut) under a new track panel's settings.
NoteScenario SeedOfLength(int n);
// Meter bias 1 on a seed of unit 1 and bar 4096: every note searches as far as the bar allows.
NoteScenario WorstMeter();

class NoteSource {
 public:
  explicit NoteSource(const NoteScenario& scenario);
  // The next generated note; starts over from the seed when the track has run out.
  const CNote& Next() {
    if (!generator_.NextNote(&note_, false)) Restart();
    return note_;
  }

 private:
  void Restart();
  HarmonyTable harmony_;
  CNoteList seed_;
  CTrackGenerator generator_;
  NoteScenario scenario_;
  CNote note_;
};

}  // namespace velk::bench

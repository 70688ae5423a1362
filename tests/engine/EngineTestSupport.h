// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the engine tests.

#include <functional>
#include <string>
#include <vector>

#include "common/Random.h"
#include "engine/NoteList.h"
#include "engine/TrackGenerator.h"

namespace velk::testing_support {

inline CNoteList Seed(const std::string& text) {
  CNoteList list;
  list.ParseSeed(text);
  return list;
}

// A generator with no noise, no offsets, weights (1, 0, ...) and the full pitch range: every
// generated note repeats, before fitting, the note one cycle earlier.
inline void Quiet(CTrackGenerator& g) {
  g.weights.fill(0);
  g.weights[0] = 1;
  g.pitchNoise = g.durationNoise = g.velocityNoise = 0;
  g.pitchOffset = g.durationOffset = g.velocityOffset = 0;
  g.meterBias = 0;
  g.chordBias = 0;
}

// Seeds the random source so that the next draws satisfy want: forces the draws a test needs
// without reaching into the generator.
inline void ForceDraws(int count, const std::function<bool(const std::vector<int>&)>& want) {
  for (uint32_t seed = 1; seed < 5'000'000; ++seed) {
    SeedRandom(seed);
    std::vector<int> draws(static_cast<size_t>(count));
    for (int& d : draws) d = Random();
    if (want(draws)) {
      SeedRandom(seed);
      return;
    }
  }
  throw std::runtime_error("no seed gives the wanted draws");
}

}  // namespace velk::testing_support

// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteScenarios.h"

#include "common/Random.h"

namespace velk::bench {

// Token i is kMelody[i % 16] followed by a space, so n = 4 takes the first four notes and n = 64
// plays the melody four times over; every length gets the same harmony and worstMeter false.
NoteScenario SeedOfLength(int n) {
  static const char* kMelody[] = {"5C4", "E", "G", "6C", "E8", "5B4", "G", "D",
                                  "F2",  "A", "G", "B",  "6D4", "C8", "5G4", "C"};
  std::string seed;
  for (int i = 0; i < n; ++i) seed += std::string(kMelody[i % 16]) + " ";
  return {seed, "&G G*32 D7 Em*16 C+7", false};
}

NoteScenario WorstMeter() { return {"5C1 E4095", "&G G*32 D7 Em*16 C+7", true}; }

NoteSource::NoteSource(const NoteScenario& scenario) : scenario_(scenario) {
  harmony_.Parse(scenario.harmony);
  seed_.ParseSeed(scenario.seed);
  generator_.harmony = &harmony_;
  SeedRandom(1);
  Restart();
}

void NoteSource::Restart() {
  CTrackGenerator& g = generator_;
  g.Prepare(seed_);
  // A new panel: weight 0 at 100, the others 0; H 50, R 40, offsets 0, noises 1.69, Raw
  // Feedback on, range 24..84.
  g.weights.fill(0);
  g.weights[0] = 1;
  g.chordBias = 0.5f;
  g.meterBias = scenario_.worstMeter ? 1.0f : 0.4f;
  g.pitchOffset = g.durationOffset = g.velocityOffset = 0;
  g.pitchNoise = g.durationNoise = g.velocityNoise = 1.69f;
  g.rawFeedback = true;
  g.lowPitch = 24;
  g.highPitch = 84;
  // The first g.order notes are drawn and dropped here, so the notes Next() returns start after
  // them; Next() calls Restart again whenever the track runs out.
  for (int i = 0; i < g.order; ++i) g.NextNote(&note_, false);
}

}  // namespace velk::bench

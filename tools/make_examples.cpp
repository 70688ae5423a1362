// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the example compositions in examples/: make_examples DIR.
// They are made here, in code, so that each setting is visible and can be tuned.
#include <cstdio>
#include <string>

#include "files/CompositionFile.h"

using namespace velk;

namespace {

// Slider positions: 0 is the top (largest value).
struct Voice {
  int channel, program;
  const char* seed;
  int volume = 100;        // percent
  int chordBias = 60;      // H value, percent
  int meterBias = 60;      // R value, percent
  int pitchNoise = 87;     // PR position (87: 1.69 semitones)
  int durationNoise = 87;  // DR position
  int velocityNoise = 70;  // VR position (70: 9 steps)
  int low = 36, high = 84;
  bool barBound = false, seedLoop = false, rawFeedback = true;
  std::array<int32_t, 16> weights = {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

TrackRecord Track(const Voice& v) {
  TrackRecord t;
  t.channel = v.channel;
  t.program = v.program;
  t.sliders[kSliderVol] = 100 - v.volume;
  t.sliders[kSliderH] = 100 - v.chordBias;
  t.sliders[kSliderR] = 100 - v.meterBias;
  t.sliders[kSliderPR] = v.pitchNoise;
  t.sliders[kSliderDR] = v.durationNoise;
  t.sliders[kSliderVR] = v.velocityNoise;
  t.firstRange = v.high;
  t.secondRange = v.low;
  t.barBound = v.barBound;
  t.seedLoop = v.seedLoop;
  t.rawFeedback = v.rawFeedback;
  t.seedText = v.seed;
  t.weights = v.weights;
  return t;
}

bool Save(const std::string& dir, const char* name, int tempo, const char* harmony,
          std::initializer_list<Voice> voices) {
  Composition c;
  c.speed = 15000 / tempo;
  c.scalesText = harmony;
  for (const Voice& v : voices) c.tracks.push_back(Track(v));
  SaveResult r = SaveCompositionFile(dir + "/" + name, c);
  if (!r.ok) std::fprintf(stderr, "%s: %s\n", name, r.message.c_str());
  return r.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;

  // C major, a four-bar progression; the melody varies its seed every cycle (Seed Loop), the
  // bass keeps to the bar (Bar Bound), the strings hold long chord tones.
  Voice melody{0, 0, "5E4 G 6C 5B2 A G4 E2 F G8 E4 D C8"};
  melody.seedLoop = true;
  melody.low = 55;
  melody.high = 84;
  Voice bass{1, 32, "3C8 G4 E A8 F G4 D"};
  bass.barBound = true;
  bass.chordBias = 90;
  bass.low = 28;
  bass.high = 52;
  bass.pitchNoise = 95;
  Voice strings{2, 48, "4E16 F D E"};
  strings.volume = 55;
  strings.chordBias = 95;
  strings.meterBias = 100;
  strings.low = 48;
  strings.high = 72;
  ok &= Save(dir, "c-major-song.vel", 96, "&C C*16 Am F G7 C Em F G", {melody, bass, strings});

  // A minor, slow: a piano line drifting away from its seed, a cello answering on the bar and
  // a flute joining rarely and softly.
  Voice piano{0, 0, "5A4 6C E D2 C 5B4 A8 E4 G# A B 6C8"};
  piano.weights = {70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0};
  piano.low = 52;
  piano.high = 88;
  Voice cello{1, 42, "3A8 E C4 D E8 A"};
  cello.barBound = true;
  cello.chordBias = 85;
  cello.low = 36;
  cello.high = 60;
  Voice flute{2, 73, "6E8P D4 C 5B8 A16"};
  flute.volume = 60;
  flute.seedLoop = true;
  flute.low = 67;
  flute.high = 93;
  ok &= Save(dir, "a-minor-nocturne.vel", 72, "&Am Am*32 Dm E7 Am F*16 G C E7*32",
             {piano, cello, flute});

  // E flat, a groove: electric piano and vibraphone trade short notes over a walking bass.
  Voice keys{0, 4, "5Eb2 G Bb 6C 5Bb4 G2 F Eb4 G2 Bb F8"};
  keys.seedLoop = true;
  keys.durationNoise = 80;
  keys.low = 55;
  keys.high = 82;
  Voice walk{1, 33, "3Eb4 G Bb 4C"};
  walk.barBound = true;
  walk.chordBias = 95;
  walk.low = 31;
  walk.high = 55;
  Voice vibes{2, 11, "6G4P F8 Eb4 D2 Eb F8"};
  vibes.volume = 70;
  vibes.weights = {50, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  vibes.low = 67;
  vibes.high = 91;
  ok &= Save(dir, "e-flat-groove.vel", 112, "&Eb Eb*16 Cm7 Ab Bb7 Eb Gm Ab+7 Bb7",
             {keys, walk, vibes});
  return ok ? 0 : 1;
}

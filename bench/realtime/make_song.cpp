// SPDX-License-Identifier: GPL-3.0-or-later
// velk_rt_song OUT.vel [TEMPO [TRACKS]]: a composition of sharp strokes for measuring when notes
// sound: woodblock, xylophone, marimba and steel drums start at full level within a millisecond
// and die away within a few hundred, so every stroke stands out of the audio, whatever its pitch
// (a drum channel would give cymbals on some pitches, whose onsets blur). Short notes; the
// tracks' strokes fall on the same tick grid, and strokes on the same tick sound as one onset.
#include <cstdio>
#include <cstdlib>

#include "files/CompositionFile.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velk_rt_song OUT.vel [TEMPO [TRACKS]]\n");
    return 2;
  }
  const int tempo = argc > 2 ? std::atoi(argv[2]) : 150;
  const int count = argc > 3 ? std::atoi(argv[3]) : 4;
  velk::Composition c;
  c.speed = 15000 / (tempo > 0 ? tempo : 150);
  c.scalesText = "&C C*8 Am F G7";
  const int programs[] = {115, 13, 12, 114};
  const char* seeds[] = {"5C2F E G E", "6C1F G E C", "4A4F E", "5G2F C"};
  for (int i = 0; i < count && i < 16; ++i) {
    velk::TrackRecord t;
    t.channel = i;
    t.program = programs[i % 4];
    t.seedText = seeds[i % 4];
    t.seedLoop = true;
    c.tracks.push_back(t);
  }
  const velk::SaveResult r = velk::SaveCompositionFile(argv[1], c);
  if (!r.ok) std::fprintf(stderr, "%s\n", r.message.c_str());
  return r.ok ? 0 : 1;
}

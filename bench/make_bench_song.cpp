// SPDX-License-Identifier: GPL-3.0-or-later
// make_bench_song OUT.vel: sixteen busy tracks at tempo 400, the heaviest composition VELK
// plays, for timing velk-render.
#include <cstdio>

#include "files/CompositionFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_song OUT.vel\n");
    return 2;
  }
  velk::Composition c;
  c.speed = 15000 / 400;
  c.scalesText = "&G G*16 Em C D7";
  const char* seeds[] = {"5G1 A B 6C D E F# G", "4G2 B D G", "3G4 D", "6D1 C 5B A G F# E D"};
  for (int i = 0; i < 16; ++i) {
    velk::TrackRecord t;
    t.channel = i;
    t.program = (i * 8) % 128;
    t.seedText = seeds[i % 4];
    t.seedLoop = i % 2;
    t.barBound = i % 3 == 0;
    c.tracks.push_back(t);
  }
  const velk::SaveResult r = velk::SaveCompositionFile(argv[1], c);
  if (!r.ok) std::fprintf(stderr, "%s\n", r.message.c_str());
  return r.ok ? 0 : 1;
}

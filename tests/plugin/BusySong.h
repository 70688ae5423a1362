// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sixteen busy tracks at tempo 400, the heaviest composition VELK plays: the benchmarks' load and
// the real-time tests'. shift gives another song of the same weight (other seeds and programs).

#include "files/CompositionFile.h"

namespace velk {

inline Composition BusySong(int shift = 0) {
  Composition c;
  c.speed = 15000 / 400;
  c.scalesText = "&G G*16 Em C D7";
  const char* seeds[] = {"5G1 A B 6C D E F# G", "4G2 B D G", "3G4 D", "6D1 C 5B A G F# E D"};
  for (int i = 0; i < 16; ++i) {
    TrackRecord t;
    t.channel = i;
    t.program = (i * 8 + shift) % 128;
    t.seedText = seeds[(i + shift) % 4];
    t.seedLoop = i % 2;
    t.barBound = i % 3 == 0;
    c.tracks.push_back(t);
  }
  return c;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// make_bench_song OUT.vel: sixteen busy tracks at tempo 400, the heaviest composition VELK
// plays, for timing velk-render.
#include <cstdio>

#include "tests/plugin/BusySong.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_song OUT.vel\n");
    return 2;
  }
  const velk::Composition c = velk::BusySong();
  const velk::SaveResult r = velk::SaveCompositionFile(argv[1], c);
  if (!r.ok) std::fprintf(stderr, "%s\n", r.message.c_str());
  return r.ok ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// velk_note_count [sixteen|worst] N: generates N notes. Instructions per note =
// (callgrind total for N - total for 0) / N.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NoteScenarios.h"

int main(int argc, char** argv) {
  using namespace velk::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: velk_note_count sixteen|worst N\n");
    return 2;
  }
  NoteSource source(std::strcmp(argv[1], "worst") == 0 ? WorstMeter() : SeedOfLength(16));
  long n = std::atol(argv[2]);
  long checksum = 0;
  for (long i = 0; i < n; ++i) checksum += source.Next().pitch;
  std::printf("%ld\n", checksum);
  return 0;
}

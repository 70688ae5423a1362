// SPDX-License-Identifier: GPL-3.0-or-later
// velk-render SONG.vel -o OUT [--png OUT.png] [--seed N] [--ticks T | --seconds S] [--long]
// Keeps what VELK composes: the same file, seed and length always give the same .mid, and the
// picture drawn beside it shows that music.
#include "files/OutputFile.h"
#include "tools/velk-render/CommandLine.h"

int main(int argc, char** argv) {
  // The program's own: the tests carry out command lines in their process, which they keep.
  velk::RemoveUnfinishedOutputOnSignals();
  return velk::RunCommandLine(argc, argv);
}

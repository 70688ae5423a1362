// SPDX-License-Identifier: GPL-3.0-or-later
// velk_rt_song OUT.vel [TEMPO [TRACKS [PROGRAM...]]]: a composition of sharp strokes for
// measuring when notes sound. By default every track plays the woodblock: it starts at full
// level within a millisecond and dies away within a tick at tempo 150 whatever its pitch, so each
// stroke rises out of near silence and its onset is found exactly (a drum channel would give
// cymbals on some pitches, and ringing instruments hide the softer strokes that follow them).
// Strokes on the same tick sound as one onset.
#include <cstdio>
#include <cstdlib>
#include <vector>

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
  std::vector<int> programs;
  for (int i = 4; i < argc; ++i) programs.push_back(std::atoi(argv[i]));
  if (programs.empty()) programs.push_back(115);
  const char* seeds[] = {"5C2F E G E", "6C1F G E C", "4A4F E", "5G2F C"};
  for (int i = 0; i < count && i < 16; ++i) {
    velk::TrackRecord t;
    t.channel = i;
    t.program = programs[static_cast<size_t>(i) % programs.size()];
    t.seedText = seeds[i % 4];
    t.seedLoop = true;
    c.tracks.push_back(t);
  }
  const velk::SaveResult r = velk::SaveCompositionFile(argv[1], c);
  if (!r.ok) std::fprintf(stderr, "%s\n", r.message.c_str());
  return r.ok ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A composition played without a window: loaded as the window loads it, prepared as Play
// prepares it, and its blocks laid end to end as the done messages would have them played,
// cut where the song ends.
//
// Thread: one thread; the random source it seeds is the process's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composition/CompositionModel.h"
#include "tools/velk-render/SongSink.h"

namespace velk {

// A whole song in memory, for tests and short songs; files are written as the song is made.
struct RenderedSong {
  int32_t speed = kDefaultSpeed;       // milliseconds a tick
  std::vector<TimedMessage> programs;  // one program change per track, in list order, at 0
  std::vector<TimedMessage> notes;     // note-ons and note-offs as built, in time order
  int64_t endTick = 0;                 // the limit, or where the last block ended before it
  // Note-offs at endTick for the notes still sounding there, in track order, with the bytes of
  // their track's note-on.
  std::vector<TimedMessage> closing;
};

class HeadlessComposition : public CompositionModel {
 public:
  // Reads the file; false when it cannot be read. Messages (a scales text or a seed that does
  // not parse, a file that cannot be opened, with the file's name and why) go through the
  // message service.
  bool Load(const std::string& path);

  // Prepares every track, seeds the random source, then fills blocks while the next one would
  // start before limit, stopping at a nothing-to-play block. The song ends at limit, or at the
  // end of the last block when playback runs out sooner: events before the end are kept, and
  // note-offs at it; later ones are dropped, and each track whose note still sounds gets a
  // note-off at the end. Everything goes to sink as it is made; false when the sink stops it.
  bool Render(uint32_t seed, int64_t limit, SongSink& sink);
  RenderedSong Render(uint32_t seed, int64_t limit);
};

}  // namespace velk

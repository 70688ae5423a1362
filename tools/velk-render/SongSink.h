// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where velk-render's song goes as it is made: a MIDI file, the synthesizer and an audio file, or
// memory. Each message is passed on as soon as its block is filled and nothing is held back, so
// that memory does not grow with the length of the song.
//
// Thread: one thread, the renderer's.

#include <cstdint>
#include <vector>

#include "transport/TimedMessage.h"

namespace velk {

// Calls come in this order: Begin, Note for each message in time order, End. A sink that returns
// false stops the song there and keeps its reason for its owner to tell.
class SongSink {
 public:
  virtual ~SongSink() = default;
  // speed: milliseconds a tick. limit: the tick the song ends at unless playback runs out
  // sooner. programs: a program change per track, in list order, at tick 0.
  virtual bool Begin(int32_t speed, int64_t limit, const std::vector<TimedMessage>& programs) = 0;
  // A note-on before the limit, or a note-off before it or at it, with its bytes as built.
  virtual bool Note(const TimedMessage& message) = 0;
  // The song ends at endTick; closing holds a note-off at endTick for each track whose note
  // still sounds there, in track order.
  virtual bool End(int64_t endTick, const std::vector<TimedMessage>& closing) = 0;
};

}  // namespace velk

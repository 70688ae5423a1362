#pragma once
// A composition played without a window: loaded as the window loads it, prepared as Play
// prepares it, and its blocks laid end to end as the done messages would have them played.
//
// Thread: one thread; the random source it seeds is the process's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "composition/CompositionModel.h"

namespace velk {

struct TimedMessage {
  int64_t tick;  // VELK ticks from the start
  uint8_t status, data1, data2;
  bool operator==(const TimedMessage&) const = default;
};

struct RenderedSong {
  int32_t speed = kDefaultSpeed;       // milliseconds a tick
  std::vector<TimedMessage> programs;  // one program change per track, in list order, at 0
  std::vector<TimedMessage> notes;     // note-ons and note-offs as built, in time order
  int64_t endTick = 0;                 // where the last block ended
  // Note-offs at endTick for the notes still sounding there, with their note-on's bytes.
  std::vector<TimedMessage> closing;
};

class HeadlessComposition : public CompositionModel {
 public:
  // Reads the file; false when it cannot be read. Messages (a scales text or a seed that does
  // not parse, a file that cannot be opened) go through the message service.
  bool Load(const std::string& path);

  // Prepares every track, seeds the random source (the clock when seed is absent), then fills
  // blocks while the next one would start before ticks, stopping at a nothing-to-play block.
  RenderedSong Render(std::optional<uint32_t> seed, int64_t ticks);
};

}  // namespace velk

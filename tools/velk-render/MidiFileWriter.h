// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A song as a Standard MIDI File, written as it is made: format 0, one track, 96 ticks a quarter
// note (24 a VELK tick), a tempo event from the speed, then the messages as they come and the end
// of the track at the end of the song. The track's length is unknown until the end: a
// placeholder is written first and patched when the song ends.
//
// Thread: one thread, the renderer's.

#include <cstdint>
#include <string>
#include <vector>

#include "files/MidiFileBytes.h"
#include "tools/velk-render/SongSink.h"

namespace velk {

class MidiFileWriter : public SongSink {
 public:
  // Writes to fd, a new, empty, seekable file; path names it in messages. A song whose track
  // would pass maxTrackBytes is stopped with a message as soon as it would.
  MidiFileWriter(int fd, std::string path, uint64_t maxTrackBytes = kMaxMidiTrackBytes);

  bool Begin(int32_t speed, int64_t limit, const std::vector<TimedMessage>& programs) override;
  bool Note(const TimedMessage& message) override;
  bool End(int64_t endTick, const std::vector<TimedMessage>& closing) override;

  // Why the file could not be written.
  const std::string& problem() const { return problem_; }

 private:
  // An event at a VELK tick; reserve: track bytes that must stay free for what still has to
  // come after it.
  bool Event(int64_t tick, const uint8_t* bytes, size_t size, uint64_t reserve);
  bool Message(const TimedMessage& m, uint64_t reserve);
  bool Flush();
  bool Fail(int error);

  int fd_;
  std::string path_;
  uint64_t maxTrackBytes_;
  uint64_t trackBytes_ = 0;
  uint64_t lastMidiTick_ = 0;
  std::vector<uint8_t> pending_;  // bytes not yet written, flushed in large pieces
  std::string problem_;
};

}  // namespace velk

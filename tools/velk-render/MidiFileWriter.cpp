// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/MidiFileWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/ReplaceFile.h"
#include "transport/Player.h"

namespace velk {
namespace {

// pending_ is written out once it reaches 64 KiB, so a long song is not held in memory.
constexpr size_t kFlushBytes = 1 << 16;
constexpr size_t kHeaderBytes = kMidiHeaderChunkBytes + kMidiTrackHeaderBytes;
// The track chunk's 4-byte length ends the combined header. End patches it at this offset once the
// size is known.
constexpr off_t kTrackLengthOffset = static_cast<off_t>(kHeaderBytes - 4);
// Delta time and three data bytes.
constexpr uint64_t kMaxEventBytes = kMaxVarLenBytes + 3;
// What must still fit after the last note: a closing note-off per track and the end of track.
constexpr uint64_t kEndBytes = (kMaxTracks + 1) * kMaxEventBytes;

}  // namespace

MidiFileWriter::MidiFileWriter(int fd, std::string path, uint64_t maxTrackBytes)
    : fd_(fd), path_(std::move(path)), maxTrackBytes_(maxTrackBytes) {
  // A single event can push pending_ past kFlushBytes before Flush runs. The extra kMaxEventBytes
  // keeps the buffer from reallocating.
  pending_.reserve(kFlushBytes + kMaxEventBytes);
}

bool MidiFileWriter::Fail(int error) {
  problem_ = "Can't write " + path_ + ": " + std::strerror(error);
  return false;
}

bool MidiFileWriter::Flush() {
  if (!WriteAllBytes(fd_, pending_.data(), pending_.size())) return Fail(errno);
  pending_.clear();
  return true;
}

bool MidiFileWriter::Event(int64_t tick, const uint8_t* bytes, size_t size, uint64_t reserve) {
  // The delta is taken from the previous event, so ticks must not go backwards, or the unsigned
  // subtraction wraps. With 24 MIDI ticks a VELK tick, ticks 8 then 10 give a delta of 48.
  const uint64_t at = static_cast<uint64_t>(tick) * kMidiTicksPerVelkTick;
  uint8_t delta[kMaxVarLenBytes];
  const size_t deltaSize = PutVarLen(at - lastMidiTick_, delta);
  // The check runs before any state changes, so a refused event leaves the buffer and counters as
  // they were. reserve keeps room for the closing note-offs and end of track, so End can always
  // finish once Note has succeeded.
  if (trackBytes_ + deltaSize + size + reserve > maxTrackBytes_) {
    problem_ = "The song is too long for a MIDI file, whose track can hold " +
               std::to_string(maxTrackBytes_) + " bytes; choose a shorter length.";
    return false;
  }
  lastMidiTick_ = at;
  pending_.insert(pending_.end(), delta, delta + deltaSize);
  pending_.insert(pending_.end(), bytes, bytes + size);
  trackBytes_ += deltaSize + size;
  return pending_.size() < kFlushBytes || Flush();
}

bool MidiFileWriter::Message(const TimedMessage& m, uint64_t reserve) {
  const uint8_t bytes[3] = {m.status, m.data1, m.data2};
  return Event(m.tick, bytes, ChannelMessageSize(m.status), reserve);
}

bool MidiFileWriter::Begin(int32_t speed, int64_t, const std::vector<TimedMessage>& programs) {
  uint8_t header[kHeaderBytes];
  PutHeaderChunk(header, 0, 1, kMidiFileDivision);
  PutTrackHeader(header + kMidiHeaderChunkBytes, 0);  // its length: until the end is known
  pending_.insert(pending_.end(), header, header + kHeaderBytes);
  const auto tempo = TempoEvent(speed);
  // The tempo goes at tick 0 with a delta of 0, before the program changes.
  if (!Event(0, tempo.data(), tempo.size(), kEndBytes)) return false;
  for (const TimedMessage& m : programs)
    if (!Message(m, kEndBytes)) return false;
  return true;
}

bool MidiFileWriter::Note(const TimedMessage& message) { return Message(message, kEndBytes); }

bool MidiFileWriter::End(int64_t endTick, const std::vector<TimedMessage>& closing) {
  for (const TimedMessage& m : closing)
    if (!Message(m, 0)) return false;
  if (!Event(endTick, kEndOfTrackEvent.data(), kEndOfTrackEvent.size(), 0) || !Flush())
    return false;
  uint8_t length[4];
  // maxTrackBytes_ bounds trackBytes_, so the value fits the chunk's 32-bit length.
  PutBigEndian32(length, static_cast<uint32_t>(trackBytes_));
  // errno is cleared so that a short pwrite that sets no errno is reported as EIO.
  errno = 0;
  if (::pwrite(fd_, length, sizeof length, kTrackLengthOffset) != sizeof length)
    return Fail(errno ? errno : EIO);
  return true;
}

}  // namespace velk

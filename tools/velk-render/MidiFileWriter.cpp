// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/MidiFileWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "playback/Player.h"

namespace velk {
namespace {

constexpr size_t kFlushBytes = 1 << 16;
constexpr size_t kHeaderBytes = 22;
constexpr off_t kTrackLengthOffset = 18;
// Delta time (at most 10 bytes as written) and three data bytes.
constexpr uint64_t kMaxEventBytes = 13;
// What must still fit after the last note: a closing note-off per track and the end of track.
constexpr uint64_t kEndBytes = (kMaxTracks + 1) * kMaxEventBytes;

void Put32(uint8_t* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

size_t VarLen(uint64_t v, uint8_t* out) {
  uint8_t bytes[10];
  size_t n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v && n < 10);
  size_t size = 0;
  while (n > 1) out[size++] = static_cast<uint8_t>(bytes[--n] | 0x80);
  out[size++] = bytes[0];
  return size;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

MidiFileWriter::MidiFileWriter(int fd, std::string path, uint64_t maxTrackBytes)
    : fd_(fd), path_(std::move(path)), maxTrackBytes_(maxTrackBytes) {
  pending_.reserve(kFlushBytes + kMaxEventBytes);
}

bool MidiFileWriter::Fail(int error) {
  problem_ = "Can't write " + path_ + ": " + std::strerror(error);
  return false;
}

bool MidiFileWriter::Flush() {
  if (!WriteAll(fd_, pending_.data(), pending_.size())) return Fail(errno);
  pending_.clear();
  return true;
}

bool MidiFileWriter::Event(int64_t tick, const uint8_t* bytes, size_t size, uint64_t reserve) {
  const uint64_t at = static_cast<uint64_t>(tick) * kMidiTicksPerVelkTick;
  uint8_t delta[10];
  const size_t deltaSize = VarLen(at - lastMidiTick_, delta);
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
  return Event(m.tick, bytes, (m.status & 0xF0) == 0xC0 ? 2 : 3, reserve);
}

bool MidiFileWriter::Begin(int32_t speed, int64_t, const std::vector<TimedMessage>& programs) {
  uint8_t header[kHeaderBytes] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,  // format 0, one track
                                  kMidiFileDivision >> 8, kMidiFileDivision & 0xFF,
                                  'M', 'T', 'r', 'k'};
  Put32(header + kTrackLengthOffset, 0);  // until the end is known
  pending_.insert(pending_.end(), header, header + kHeaderBytes);
  // A quarter note is four VELK ticks of speed milliseconds.
  const uint32_t tempo = static_cast<uint32_t>(speed) * 4000u;
  const uint8_t tempoEvent[] = {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16),
                                static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)};
  if (!Event(0, tempoEvent, sizeof tempoEvent, kEndBytes)) return false;
  for (const TimedMessage& m : programs)
    if (!Message(m, kEndBytes)) return false;
  return true;
}

bool MidiFileWriter::Note(const TimedMessage& message) { return Message(message, kEndBytes); }

bool MidiFileWriter::End(int64_t endTick, const std::vector<TimedMessage>& closing) {
  for (const TimedMessage& m : closing)
    if (!Message(m, 0)) return false;
  const uint8_t endOfTrack[] = {0xFF, 0x2F, 0x00};
  if (!Event(endTick, endOfTrack, sizeof endOfTrack, 0) || !Flush()) return false;
  uint8_t length[4];
  Put32(length, static_cast<uint32_t>(trackBytes_));
  errno = 0;
  if (::pwrite(fd_, length, sizeof length, kTrackLengthOffset) != sizeof length)
    return Fail(errno ? errno : EIO);
  return true;
}

}  // namespace velk

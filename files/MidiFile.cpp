// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/MidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "files/OutputFile.h"
#include "files/ReplaceFile.h"

namespace velk {
namespace {

// Bytes above this (F0 to FF) are system messages: ReadTrack takes FF, F0 and F7 before this check
// and refuses every other one of them.
constexpr uint8_t kLastChannelStatusByte = 0xEF;

// The stack buffer of kMaxVarLenBytes holds any 64-bit value, and only the count PutVarLen returns
// is appended.
void AppendVarLen(std::vector<uint8_t>& out, uint64_t value) {
  uint8_t bytes[kMaxVarLenBytes];
  out.insert(out.end(), bytes, bytes + PutVarLen(value, bytes));
}

void AppendEvent(std::vector<uint8_t>& out, uint64_t delta, const uint8_t* bytes, size_t size) {
  AppendVarLen(out, delta);
  out.insert(out.end(), bytes, bytes + size);
}

// Reads the bytes in [begin, end) of a vector it does not own, which must outlive it. Each read
// checks against end_ and returns false rather than run past it.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, size_t begin, size_t end)
      : bytes_(bytes), at_(begin), end_(end) {}
  bool done() const { return at_ >= end_; }
  bool Byte(uint8_t* value) {
    if (at_ >= end_) return false;
    *value = bytes_[at_++];
    return true;
  }
  // Big-endian: the bytes 00 00 00 06 give 6. Size is at most 4 here, so the value fits.
  bool Number(int size, uint32_t* value) {
    *value = 0;
    for (int k = 0; k < size; ++k) {
      uint8_t b;
      if (!Byte(&b)) return false;
      *value = *value << 8 | b;
    }
    return true;
  }
  // False when the number runs past the end or is larger than 64 bits (tooLarge() tells which).
  bool VarLen(uint64_t* value) {
    *value = 0;
    for (size_t k = 0; k < kMaxVarLenBytes; ++k) {
      uint8_t b;
      if (!Byte(&b)) return false;
      // Shifting by 7 would drop any of the top seven bits, so a value that already has one of
      // them set is refused before the shift.
      if (*value >> 57) {
        tooLarge_ = true;
        return false;
      }
      *value = *value << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  // Appends size bytes to out.
  bool Take(uint64_t size, std::vector<uint8_t>* out) {
    // The check compares size with the bytes left, so a length near 2^64 from the file is refused
    // instead of overflowing at_ + size.
    if (size > end_ - at_) return false;
    out->insert(out->end(), bytes_.begin() + static_cast<ptrdiff_t>(at_),
                bytes_.begin() + static_cast<ptrdiff_t>(at_ + size));
    at_ += size;
    return true;
  }
  size_t at() const { return at_; }
  bool tooLarge() const { return tooLarge_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_, end_;
  bool tooLarge_ = false;
};

// Sets the reason and returns false, so a failure is one return statement.
bool Fail(std::string* problem, const std::string& why) {
  *problem = why;
  return false;
}

// Stores each event at its absolute tick and stops at the end-of-track meta event, which sets
// endTick and is not stored. Bytes after it in the chunk are ignored. A chunk that runs out first
// is an error.
bool ReadTrack(Reader& in, MidiFileTrack* track, std::string* problem) {
  // A number too large for 64 bits is told as such, not as an event cut short.
  const auto cut = [&](const char* why) {
    return Fail(problem, in.tooLarge() ? "a number larger than 64 bits" : why);
  };
  uint64_t tick = 0;
  // The status of the last channel message, 0 when there is none. A system exclusive event clears
  // it; a meta event keeps it. After 90 3C 40, the bytes 3E 40 are stored as 90 3E 40.
  uint8_t running = 0;
  while (!in.done()) {
    uint64_t delta;
    uint8_t first;
    if (!in.VarLen(&delta) || !in.Byte(&first)) return cut("an event runs past its track");
    // Times must rise with the events, not wrap around.
    if (delta > UINT64_MAX - tick) return Fail(problem, "an event later than 64 bits of ticks");
    // Deltas add up to absolute ticks; the check above keeps the sum from wrapping.
    tick += delta;
    MidiFileEvent event{tick, {}};
    if (first == kMidiMeta) {
      uint8_t type;
      uint64_t length;
      if (!in.Byte(&type) || !in.VarLen(&length)) return cut("a meta event is cut short");
      if (type == kMetaEndOfTrack) {
        track->endTick = tick;
        return true;
      }
      // The length is encoded again by PutVarLen, so a padded length such as 80 05 is stored as
      // 05.
      event.bytes = {kMidiMeta, type};
      AppendVarLen(event.bytes, length);
      if (!in.Take(length, &event.bytes)) return Fail(problem, "a meta event is cut short");
    } else if (first == kMidiSysEx || first == kMidiSysExContinued) {
      uint64_t length;
      event.bytes = {first};
      if (!in.VarLen(&length)) return cut("a system exclusive event is cut short");
      AppendVarLen(event.bytes, length);
      if (!in.Take(length, &event.bytes))
        return Fail(problem, "a system exclusive event is cut short");
      running = 0;
    } else {
      if (first > kLastChannelStatusByte) return Fail(problem, "an event of no known kind");
      uint8_t status = first;
      std::vector<uint8_t> data;
      // A data byte where a status belongs uses running status, and that byte is already the first
      // data byte.
      if (first < 0x80) {
        if (running == 0) return Fail(problem, "a data byte with no status before it");
        status = running;
        data.push_back(first);
      }
      running = status;
      event.bytes = {status};
      event.bytes.insert(event.bytes.end(), data.begin(), data.end());
      // A status byte where a data byte belongs starts the next message: this one was cut short.
      const auto isStatus = [](uint8_t b) { return b >= 0x80; };
      // What is still missing is the message size less the bytes held. For running status 90 with
      // one data byte in hand, that is 3 - 2 = 1 more byte. For a full C0, it is 2 - 1 = 1.
      if (!in.Take(ChannelMessageSize(status) - event.bytes.size(), &event.bytes) ||
          std::any_of(event.bytes.begin() + 1, event.bytes.end(), isStatus))
        return Fail(problem, "a channel message is cut short");
    }
    track->events.push_back(std::move(event));
  }
  return Fail(problem, "a track has no end-of-track event");
}

}  // namespace

std::vector<uint8_t> MetaEvent(uint8_t type, const std::string& data) {
  std::vector<uint8_t> bytes = {kMidiMeta, type};
  AppendVarLen(bytes, data.size());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Each track's 8-byte header is reserved first and filled once its length is known. Deltas are
// unsigned and rely on the tick order MidiFileTrack promises.
std::vector<uint8_t> WriteMidiFile(const MidiFile& file) {
  std::vector<uint8_t> out(kMidiHeaderChunkBytes);
  PutHeaderChunk(out.data(), file.format, static_cast<int>(file.tracks.size()), file.division);
  for (const MidiFileTrack& track : file.tracks) {
    const size_t header = out.size();
    out.resize(header + kMidiTrackHeaderBytes);
    uint64_t last = 0;
    for (const MidiFileEvent& e : track.events) {
      AppendEvent(out, e.tick - last, e.bytes.data(), e.bytes.size());
      last = e.tick;
    }
    // An endTick before the last event closes the track at that event. With last 96 and endTick 0,
    // the end-of-track delta is 0.
    const uint64_t end = std::max(last, track.endTick);
    AppendEvent(out, end - last, kEndOfTrackEvent.data(), kEndOfTrackEvent.size());
    PutTrackHeader(out.data() + header,
                   static_cast<uint32_t>(out.size() - header - kMidiTrackHeaderBytes));
  }
  return out;
}

// On failure, file keeps the tracks read so far.
bool ReadMidiFile(const std::vector<uint8_t>& bytes, MidiFile* file, std::string* problem) {
  *file = MidiFile{};
  Reader header(bytes, 0, bytes.size());
  uint32_t id, length, format, count, division;
  // The header chunk id as PutHeaderChunk writes it. A header length below 6 is refused; a longer
  // one is allowed.
  if (!header.Number(4, &id) || id != 0x4D546864 || !header.Number(4, &length) || length < 6 ||
      !header.Number(2, &format) || !header.Number(2, &count) || !header.Number(2, &division))
    return Fail(problem, "not a Standard MIDI File");
  // Bit 15 set marks a division in SMPTE frames.
  if (division & 0x8000) return Fail(problem, "a division in SMPTE frames");
  if (division == 0) return Fail(problem, "a quarter note of no ticks");
  file->format = static_cast<int>(format);
  file->division = static_cast<int>(division);
  // This skips the header chunk's 8 bytes and all of its stated length, so the extra bytes of a
  // longer header are passed over.
  size_t at = 8 + length;
  // Only track chunks count toward count; bytes after the last track are ignored. With count 0, no
  // chunk is read.
  while (file->tracks.size() < count) {
    Reader chunk(bytes, at, bytes.size());
    // Bounding the length by the bytes left keeps at within the file.
    if (!chunk.Number(4, &id) || !chunk.Number(4, &length) || length > bytes.size() - chunk.at())
      return Fail(problem, "a chunk runs past the end of the file");
    at = chunk.at() + length;
    if (id != 0x4D54726B) continue;  // a chunk of another kind: skipped, as the standard says
    // The reader is bounded to this chunk, so a track cannot read into the next chunk.
    Reader track(bytes, chunk.at(), at);
    file->tracks.emplace_back();
    if (!ReadTrack(track, &file->tracks.back(), problem)) return false;
  }
  return true;
}

std::string SaveMidiFile(const std::string& path, const MidiFile& file) {
  const int error = ReplaceFileWith(path, WriteMidiFile(file));
  return error ? CantWrite(path, error) : std::string();
}

bool LoadMidiFile(const std::string& path, MidiFile* file, std::string* problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(problem, "Can't open " + path + ": " + std::strerror(errno));
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  return ReadMidiFile(bytes, file, problem);
}

}  // namespace velk

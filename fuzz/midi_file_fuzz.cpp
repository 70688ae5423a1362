// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the MIDI file reader. Whatever it accepts must be what its users rely
// on (events in tick order, each a whole message with its status first), and must survive a write
// and a read unchanged: the writer's bytes are canonical, so writing what was read back again
// gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/MidiFile.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The length of a variable-length number at bytes[at], as the writer puts it (at most 64 bits).
size_t VarLenSize(const std::vector<uint8_t>& bytes, size_t at) {
  size_t n = 0;
  while (at + n < bytes.size() && (bytes[at + n] & 0x80)) ++n;
  return n + 1;
}

void CheckEvent(const velk::MidiFileEvent& e) {
  const std::vector<uint8_t>& b = e.bytes;
  Require(!b.empty());
  const uint8_t status = b[0];
  if (status == velk::kMidiMeta) {
    Require(b.size() >= 3 && b[1] != velk::kMetaEndOfTrack);
  } else if (status == velk::kMidiSysEx || status == velk::kMidiSysExContinued) {
    Require(b.size() >= 2);
  } else {
    Require(status >= 0x80 && status < 0xF0);
    Require(b.size() == velk::ChannelMessageSize(status));
    for (size_t k = 1; k < b.size(); ++k) Require(b[k] < 0x80);
  }
  // Meta and system exclusive events hold their length, then exactly that many bytes.
  if (status == velk::kMidiMeta || status == velk::kMidiSysEx ||
      status == velk::kMidiSysExContinued) {
    const size_t at = status == velk::kMidiMeta ? 2 : 1;
    const size_t lengthSize = VarLenSize(b, at);
    Require(lengthSize <= velk::kMaxVarLenBytes && at + lengthSize <= b.size());
    uint64_t length = 0;
    for (size_t k = 0; k < lengthSize; ++k) length = length << 7 | (b[at + k] & 0x7F);
    Require(length == b.size() - at - lengthSize);
  }
}

void CheckFile(const velk::MidiFile& file) {
  Require(file.format >= 0 && file.format <= 0xFFFF);
  Require(file.division > 0 && file.division < 0x8000);
  Require(file.tracks.size() <= 0xFFFF);
  for (const velk::MidiFileTrack& track : file.tracks) {
    uint64_t tick = 0;
    for (const velk::MidiFileEvent& e : track.events) {
      Require(e.tick >= tick);
      tick = e.tick;
      CheckEvent(e);
    }
    Require(track.endTick >= tick);
  }
}

bool Same(const velk::MidiFile& a, const velk::MidiFile& b) {
  if (a.format != b.format || a.division != b.division || a.tracks.size() != b.tracks.size())
    return false;
  for (size_t t = 0; t < a.tracks.size(); ++t)
    if (a.tracks[t].events != b.tracks[t].events || a.tracks[t].endTick != b.tracks[t].endTick)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  velk::MidiFile first;
  std::string problem;
  if (!velk::ReadMidiFile(bytes, &first, &problem)) {
    Require(!problem.empty());
    return 0;
  }
  CheckFile(first);

  const std::vector<uint8_t> written = velk::WriteMidiFile(first);
  velk::MidiFile second;
  Require(velk::ReadMidiFile(written, &second, &problem));
  Require(Same(first, second));
  Require(velk::WriteMidiFile(second) == written);
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/MidiFileBytes.h"

namespace velk {

// Most significant byte first: 0x00000106 gives 00 00 01 06.
void PutBigEndian32(uint8_t* out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(value >> (24 - 8 * k));
}

// Seven-bit groups are gathered least significant first, then written in reverse with the high bit
// set on all but the last. 200 gives the groups 48, 01 and is written as 81 48.
size_t PutVarLen(uint64_t value, uint8_t* out) {
  uint8_t bytes[kMaxVarLenBytes];
  size_t n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value && n < kMaxVarLenBytes);
  size_t size = 0;
  while (n > 1) out[size++] = static_cast<uint8_t>(bytes[--n] | 0x80);
  out[size++] = bytes[0];
  return size;
}

// Only the low 16 bits of format, trackCount and division are written.
void PutHeaderChunk(uint8_t* out, int format, int trackCount, int division) {
  const uint8_t header[kMidiHeaderChunkBytes] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6,
      static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
      static_cast<uint8_t>(trackCount >> 8), static_cast<uint8_t>(trackCount),
      static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
  for (size_t k = 0; k < kMidiHeaderChunkBytes; ++k) out[k] = header[k];
}

void PutTrackHeader(uint8_t* out, uint32_t trackBytes) {
  out[0] = 'M';
  out[1] = 'T';
  out[2] = 'r';
  out[3] = 'k';
  PutBigEndian32(out + 4, trackBytes);
}

// Three big-endian bytes. Speed 125 gives 500000 µs, written as 07 A1 20.
std::array<uint8_t, 6> TempoEvent(int speed) {
  const uint32_t tempo = MicrosecondsPerQuarter(speed);
  return {kMidiMeta, kMetaTempo, 0x03, static_cast<uint8_t>(tempo >> 16),
          static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)};
}

}  // namespace velk

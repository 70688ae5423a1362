// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record of the event buffers: 7 bytes, packed, little-endian, as the builder writes it and
// the output library reads it.

#include <cstdint>

namespace velk {

#pragma pack(push, 1)
struct MidiEvent {
  int32_t time;    // ticks from the start of the block
  uint8_t status;  // a note-on or note-off status byte (MidiBytes.h)
  uint8_t data1;   // note number; MIDI_END_OF_BLOCK or MIDI_NOTHING_TO_PLAY in a marker
  uint8_t data2;   // velocity
};
#pragma pack(pop)
static_assert(sizeof(MidiEvent) == 7);

inline constexpr uint8_t MIDI_END_OF_BLOCK = 255;
inline constexpr uint8_t MIDI_NOTHING_TO_PLAY = 254;
inline constexpr int32_t kNothingToPlayTime = 1000;
inline constexpr int kBufferBytes = 28000;
inline constexpr int kBufferEvents = kBufferBytes / static_cast<int>(sizeof(MidiEvent));

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces every Standard MIDI File is made of, as VELK writes them: numbers, chunk headers and
// events. velk-render's streaming writer and the performance recording's whole-file writer both
// build on them, so that the two files say the same things the same way.
//
// Thread: any; nothing here keeps state.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velk {

// 96 ticks a quarter note: a VELK tick (a sixteenth) is 24 of them.
inline constexpr int kMidiFileDivision = 96;
inline constexpr int kMidiTicksPerVelkTick = 24;
// A track's length is a 32-bit field.
inline constexpr uint64_t kMaxMidiTrackBytes = 0xFFFFFFFFu;

inline constexpr size_t kMidiHeaderChunkBytes = 14;  // "MThd", its length, format, tracks, division
inline constexpr size_t kMidiTrackHeaderBytes = 8;   // "MTrk" and the track's length
// The longest variable-length number PutVarLen writes (a 64-bit value).
inline constexpr size_t kMaxVarLenBytes = 10;

inline constexpr uint8_t kMidiMeta = 0xFF;
inline constexpr uint8_t kMidiSysEx = 0xF0;
inline constexpr uint8_t kMidiSysExContinued = 0xF7;
inline constexpr uint8_t kMetaTrackName = 0x03;
inline constexpr uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kMetaTempo = 0x51;
inline constexpr std::array<uint8_t, 3> kEndOfTrackEvent = {kMidiMeta, kMetaEndOfTrack, 0};

void PutBigEndian32(uint8_t* out, uint32_t value);
// Writes value as a variable-length quantity, seven bits a byte, most significant first; returns
// its size.
size_t PutVarLen(uint64_t value, uint8_t* out);
void PutHeaderChunk(uint8_t* out, int format, int trackCount, int division);
void PutTrackHeader(uint8_t* out, uint32_t trackBytes);

// A quarter note is four VELK ticks of speed milliseconds.
constexpr uint32_t MicrosecondsPerQuarter(int speed) { return static_cast<uint32_t>(speed) * 4000u; }
std::array<uint8_t, 6> TempoEvent(int speed);

// The bytes of a channel message with this status: program change and channel pressure have one
// data byte, the others two.
constexpr size_t ChannelMessageSize(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

}  // namespace velk

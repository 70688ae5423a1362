// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI's status bytes and controller numbers by name. A channel message's status byte is its
// kind in the high nibble and its channel (0..15) in the low one.

#include <cstdint>

namespace velk {

// Kinds of channel messages.
inline constexpr uint8_t kNoteOff = 0x80;
inline constexpr uint8_t kNoteOn = 0x90;  // with velocity 0 it ends a note as a note-off does
inline constexpr uint8_t kControlChange = 0xB0;
inline constexpr uint8_t kProgramChange = 0xC0;
inline constexpr uint8_t kPolyPressure = 0xA0;
inline constexpr uint8_t kChannelPressure = 0xD0;
inline constexpr uint8_t kPitchBend = 0xE0;
inline constexpr uint8_t kSystemMessage = 0xF0;

inline constexpr uint8_t kStatusMask = 0xF0;
inline constexpr uint8_t kChannelMask = 0x0F;
// Status bytes from kNoteOff up to this one are channel messages; data bytes stay below 128.
inline constexpr uint8_t kLastChannelStatus = 0xEF;
inline constexpr uint8_t kMaxDataByte = 0x7F;

// Controllers.
inline constexpr uint8_t kAllSoundOff = 120;  // ends notes at once, release and all
inline constexpr uint8_t kAllNotesOff = 123;

// System real-time messages that drive another device's tempo (MIDI clock: 24 a quarter note).
inline constexpr uint8_t kClockTick = 0xF8;
inline constexpr uint8_t kClockStart = 0xFA;
inline constexpr uint8_t kClockContinue = 0xFB;
inline constexpr uint8_t kClockStop = 0xFC;

constexpr uint8_t StatusOf(uint8_t kind, int channel) {
  return static_cast<uint8_t>(kind | (channel & kChannelMask));
}
constexpr uint8_t KindOf(uint8_t status) { return status & kStatusMask; }
constexpr int ChannelOf(uint8_t status) { return status & kChannelMask; }

constexpr bool StartsNote(uint8_t status, uint8_t velocity) {
  return KindOf(status) == kNoteOn && velocity > 0;
}
constexpr bool EndsNote(uint8_t status, uint8_t velocity) {
  return KindOf(status) == kNoteOff || (KindOf(status) == kNoteOn && velocity == 0);
}

}  // namespace velk

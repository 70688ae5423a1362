// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sizes and speeds every layer agrees on: the file format stores them, the transport plays
// within them and the window lets the user reach no further.

#include <cstddef>
#include <cstdint>

namespace velk {

inline constexpr int32_t kMaxTracks = 16;
inline constexpr int32_t kMidiChannels = 16;

// Milliseconds a tick (a sixteenth note): 15000 / tempo.
inline constexpr int32_t kTempoToSpeed = 15000;
inline constexpr int32_t kMinTempo = 20;
inline constexpr int32_t kMaxTempo = 400;
inline constexpr int32_t kDefaultSpeed = 166;  // 15000 / 166: tempo 90
// The speeds the tempo range gives.
inline constexpr int32_t kFastestSpeed = kTempoToSpeed / kMaxTempo;
inline constexpr int32_t kSlowestSpeed = kTempoToSpeed / kMinTempo;

// The longest note or chord, in ticks (about 22 hours at the fastest tempo): a seed note, a chord
// of the harmony and a generated note's raw duration are all kept up to this length, and nothing
// shorter is ever cut. It is where 32-bit tick sums would run out: a thousand chords of this length
// still sum inside 32 bits (the harmony's cycle), and so do a track's clock and the end of its
// longest note (see the static_asserts where those sums are made).
inline constexpr int32_t kMaxDurationTicks = 1 << 21;  // 2097152

// What the file's text fields hold (their sizes less the terminating zero).
inline constexpr size_t kMaxScalesTextLength = 1023;
inline constexpr size_t kMaxSeedTextLength = 255;

}  // namespace velk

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

// What the file's text fields hold (their sizes less the terminating zero).
inline constexpr size_t kMaxScalesTextLength = 1023;
inline constexpr size_t kMaxSeedTextLength = 255;

}  // namespace velk

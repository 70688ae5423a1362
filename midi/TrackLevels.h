// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each track's level (its volume in percent, or muted) as a table of atomics, so that a device's
// audio thread can set a note-on's velocity from it at the moment the note sounds, though the
// note was handed over well ahead of its time.
//
// Threads: Set from any thread, Get from any thread, the audio thread included; never waits.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "common/CompositionLimits.h"

namespace velk {

class TrackLevels {
 public:
  static constexpr int kMuted = -1;

  TrackLevels() {
    for (auto& level : levels_) level.store(100, std::memory_order_relaxed);
  }
  // volume: percent (clamped to 0..100), or kMuted.
  void Set(int track, int level) {
    if (track < 0 || track >= kMaxTracks) return;
    levels_[static_cast<size_t>(track)].store(level == kMuted ? kMuted : std::clamp(level, 0, 100),
                                              std::memory_order_relaxed);
  }
  int Get(int track) const {
    if (track < 0 || track >= kMaxTracks) return 100;
    return levels_[static_cast<size_t>(track)].load(std::memory_order_relaxed);
  }
  // The velocity a note-on of raw velocity sounds at under level (0: it does not sound).
  static uint8_t Velocity(int level, uint8_t raw) {
    return static_cast<uint8_t>(level == kMuted ? 0 : level * raw / 100);
  }

 private:
  std::array<std::atomic<int>, kMaxTracks> levels_;
};

}  // namespace velk

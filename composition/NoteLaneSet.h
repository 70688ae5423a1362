// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lanes of all tracks, in list order, and the tick sounding now: what the window's lane
// views draw from.
//
// Thread: fed (as FetchedNotes) under the tracks' lock, so by one thread at a time: the player
// thread as it refills, the window's for Play's first blocks and as its view timer flushes.
// SetNow and the snapshots may come from any thread. The harmony table is read while feeding,
// under the tracks' lock, as its own rule asks.

#include <array>
#include <atomic>
#include <cstdint>

#include "common/CompositionLimits.h"
#include "composition/FetchedNotes.h"
#include "composition/NoteLane.h"

namespace velk {

class HarmonyTable;

class NoteLaneSet : public FetchedNotes {
 public:
  // Notes are classified against harmony, which must outlive the set.
  explicit NoteLaneSet(const HarmonyTable& harmony);

  void TrackRestarted(int track, const LaneInfo& info) override;
  void NoteFetched(int track, const CNote& note, bool seedReplay, const LaneInfo& info) override;

  // The tick sounding now, as the output device tells it.
  void SetNow(int64_t tick) { now_.store(tick, std::memory_order_relaxed); }
  int64_t now() const { return now_.load(std::memory_order_relaxed); }

  // A track outside 0..kMaxTracks-1 gives an empty snapshot. spanTicks 0: the lane's default.
  LaneSnapshot Snapshot(int track, int64_t spanTicks = 0) const;
  void Snapshot(int track, int64_t now, int64_t spanTicks, LaneSnapshot& out) const;

  const NoteLane& lane(int track) const { return lanes_[static_cast<size_t>(track)]; }
  NoteLane& lane(int track) { return lanes_[static_cast<size_t>(track)]; }

 private:
  const HarmonyTable& harmony_;
  std::array<NoteLane, kMaxTracks> lanes_;
  std::atomic<int64_t> now_{0};
};

}  // namespace velk

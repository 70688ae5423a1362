// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One track's most recent notes, kept for drawing while the music plays, and the snapshot a view
// draws from.
//
// Thread: one feeder at a time (Restart, Add, SetInfo): whoever fills the transport's blocks or
// flushes what was filled, under the tracks' lock. Any thread may take snapshots at any time,
// also while it is fed. The feeding side never
// waits: each note is published through its slot's sequence number (a seqlock). A reader that
// finds a slot overwritten while it copied (the feeder came round the ring) keeps only the notes
// after it, so a snapshot is always an unbroken run of whole notes up to the newest.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "composition/LaneNote.h"

namespace velk {

// What a lane shows at one moment: a plain value, copied out of the lane.
struct LaneSnapshot {
  int64_t now = 0;   // the tick sounding: the right edge
  int64_t span = 0;  // ticks shown: the left edge is now - span
  LaneInfo info;
  // The notes that have started by now and not ended before the left edge, in start order.
  // Notes fetched ahead of now are never here.
  std::vector<LaneNote> notes;
  // Ticks of the track's bar lines in (now - span, now], ascending.
  std::vector<int64_t> barLines;
};

class NoteLane {
 public:
  // Enough for eight bars of sixteenth notes twice over; memory stays flat however long it plays.
  static constexpr int kCapacity = 256;
  // The window a snapshot covers when none is asked for: this many of the track's bars, and at
  // least kMinSpan ticks.
  static constexpr int kDefaultBars = 8;
  static constexpr int32_t kMinSpan = 16;
  // Beyond this many bar lines in a window they are left out: they would fill it.
  static constexpr int kMaxBarLines = 512;

  NoteLane();
  NoteLane(const NoteLane&) = delete;
  NoteLane& operator=(const NoteLane&) = delete;

  // Feeding thread. The track starts over at tick 0 (it was prepared for a new play): the notes
  // of the last play are forgotten.
  void Restart(const LaneInfo& info);
  // Feeding thread. Notes arrive in the order the track plays them.
  void Add(const LaneNote& note);
  // Feeding thread, or whichever one thread owns the track's settings.
  void SetInfo(const LaneInfo& info);

  // Any thread. spanTicks 0: kDefaultBars of the track's bar.
  LaneSnapshot Snapshot(int64_t now, int64_t spanTicks = 0) const;
  // The same into an existing snapshot, reusing its storage (a view refreshing 30 times a second).
  void Snapshot(int64_t now, int64_t spanTicks, LaneSnapshot& out) const;

  LaneInfo info() const;
  // The window a snapshot with spanTicks 0 covers for a bar of barTicks.
  static int64_t DefaultSpan(int32_t barTicks);

 private:
  struct Slot {
    std::atomic<uint64_t> sequence{0};  // 2 * index + 1 while written, 2 * index + 2 once done
    std::atomic<uint64_t> time{0};      // start and duration
    std::atomic<uint64_t> sound{0};     // pitch, velocity, seed flag and tone class
  };

  std::array<Slot, kCapacity> slots_;
  std::atomic<uint64_t> written_{0};  // notes ever added
  std::atomic<uint64_t> first_{0};    // the index of the first note since the last Restart
  std::atomic<int32_t> barTicks_{0};
  std::atomic<int32_t> lowPitch_{0};
  std::atomic<int32_t> highPitch_{127};
  std::atomic<bool> muted_{false};
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A composition's blocks laid end to end as the done messages would have them played: every
// track prepared as Play prepares it, the random source seeded, then one block after another
// with each event at its tick from the start and the track it came from. velk-render and the
// plugin both play through it, so that they play the same music.
//
// Thread: one thread at a time, the one that fills; the random source it seeds is the process's.

#include <array>
#include <cstdint>
#include <vector>

#include "composition/CompositionModel.h"
#include "transport/BlockTracks.h"
#include "transport/Player.h"
#include "transport/TimedMessage.h"

namespace velk {

class BlockLayer {
 public:
  explicit BlockLayer(CompositionModel& model);

  // Prepares every track, seeds the random source and starts the timeline at 0, the blocks to
  // be built in play mode (0, or CPlayer::PLAY_SEED_ONLY). Returns a program change per track,
  // in list order, at tick 0.
  std::vector<TimedMessage> Start(uint32_t seed, int mode = 0);
  // Fills the next block; false at a nothing-to-play block (playback has run out). The block's
  // events are then event(0..count()-1); the next block starts at start().
  bool Next();
  int count() const { return count_; }
  const TimedMessage& event(int k) const { return events_[static_cast<size_t>(k)]; }
  // The track event k came from, -1 if none matches.
  int owner(int k) const { return owner_[static_cast<size_t>(k)]; }
  // How event k's pitch was fitted, if it is a note-on: to fit it again to a chord played since.
  const CPlayer::NoteFit& fit(int k) const { return fits_[static_cast<size_t>(k)]; }
  // Where the next block starts: the end of the last one laid.
  int64_t start() const { return start_; }
  int tracks() const { return tracks_; }

 private:
  CompositionModel& model_;
  NullMidiOutput output_;
  CPlayer player_;
  BlockTracks blockTracks_;
  int tracks_ = 0;
  int count_ = 0;
  int64_t start_ = 0;
  std::array<TimedMessage, kBufferEvents> events_{};
  std::array<int, kBufferEvents> owner_{};
  std::array<CPlayer::NoteFit, kBufferEvents> fits_{};
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/BlockLayer.h"

#include <algorithm>

#include "common/Random.h"

namespace velk {

// output_ is declared before player_, so it is already built when the player takes it.
BlockLayer::BlockLayer(CompositionModel& model) : model_(model), player_(output_) {
  player_.Attach(&model_);
}

std::vector<TimedMessage> BlockLayer::Start(uint32_t seed, int mode) {
  player_.SetMode(mode);
  // Only the first kMaxTracks tracks are prepared and given program changes.
  tracks_ = std::min(model_.TrackCount(), kMaxTracks);
  std::vector<TimedMessage> programs;
  for (int i = 0; i < tracks_; ++i) {
    // 0xC0 ORed with the channel (0..15) is a program change on that channel, with the track's
    // program as its data byte.
    programs.push_back({0, static_cast<uint8_t>(0xC0 | model_.TrackChannel(i)),
                        static_cast<uint8_t>(model_.TrackProgram(i)), 0});
    model_.ApplySettings(i);
  }
  // The random source is seeded after every track has been prepared.
  SeedRandom(seed);
  start_ = 0;
  count_ = 0;
  return programs;
}

bool BlockLayer::Next() {
  MidiEvent* block = player_.buffer1();
  blockTracks_.Before(player_, tracks_);
  player_.FillBlock(block);
  // count_ is zeroed before the check, so count() is 0 after a false return.
  count_ = 0;
  if (block[0].data1 == MIDI_NOTHING_TO_PLAY) return false;
  count_ = BlockEventCount(block);
  blockTracks_.After(player_, block, count_, owner_.data());
  for (int k = 0; k < count_; ++k) {
    const MidiEvent& e = block[k];
    const int32_t time = e.time;  // by value: packed records are not aligned
    // Block times are relative to the block; adding start_ makes them ticks from the start (960 +
    // 120 gives 1080).
    events_[static_cast<size_t>(k)] = {start_ + time, e.status, e.data1, e.data2};
    fits_[static_cast<size_t>(k)] = player_.FitOf(block, k);
  }
  // The record just after the last event holds the block's length; a negative length counts as 0,
  // so start_ never moves back.
  const int32_t length = block[count_].time;
  start_ += std::max(length, 0);
  return true;
}

}  // namespace velk

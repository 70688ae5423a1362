// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which track each event of a merged block comes from. The block's records carry no track, and
// two tracks on one channel can send the same pitch; the player's per-track state before and
// after the fill tells which tracks sent a note-on or a note-off in it, and m_Note holds the bytes
// of that note.
//
// Thread: the thread that fills the blocks.

#include <array>
#include <cstdint>

#include "midi/MidiEvent.h"
#include "transport/Player.h"

namespace velk {

class BlockTracks {
 public:
  // Just before player.FillBlock, for the first `tracks` tracks.
  void Before(const CPlayer& player, int tracks);
  // Just after it: owner[k] is the track of the block's event k, or -1 if no track matches (a
  // builder that sends something other than its tracks' notes).
  void After(const CPlayer& player, const MidiEvent* block, int events, int* owner) const;

 private:
  int tracks_ = 0;
  std::array<int32_t, kMaxTracks> before_{};
};

// The number of events in a filled block, before its end marker.
int BlockEventCount(const MidiEvent* block);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/BlockTracks.h"

#include <algorithm>

namespace velk {

void BlockTracks::Before(const CPlayer& player, int tracks) {
  tracks_ = std::clamp(tracks, 0, kMaxTracks);
  for (int i = 0; i < tracks_; ++i) before_[static_cast<size_t>(i)] = player.trackState(i);
}

void BlockTracks::After(const CPlayer& player, const MidiEvent* block, int events,
                        int* owner) const {
  // A track sends events of one note per fill: a note fetched for this fill when it had sent
  // both halves of the last one, else the note it already holds.
  std::array<bool, kMaxTracks> on{}, off{};
  for (int i = 0; i < tracks_; ++i) {
    const int32_t was = before_[static_cast<size_t>(i)], is = player.trackState(i);
    if (is & CPlayer::TRACK_EXHAUSTED) continue;
    const bool fresh = (was & CPlayer::NOTE_ON_SENT) && (was & CPlayer::NOTE_OFF_SENT);
    on[static_cast<size_t>(i)] = (is & CPlayer::NOTE_ON_SENT) && (fresh || !(was & CPlayer::NOTE_ON_SENT));
    off[static_cast<size_t>(i)] = (is & CPlayer::NOTE_OFF_SENT) && (fresh || !(was & CPlayer::NOTE_OFF_SENT));
  }
  // The builder sorts by time and keeps track order among equal times, so among events of one
  // kind with the same bytes, the next in the block belongs to the unclaimed track whose event
  // comes first in (time, track) order.
  for (int k = 0; k < events; ++k) {
    const MidiEvent& e = block[k];
    const bool noteOn = (e.status & 0xF0) == 0x90;
    auto& pending = noteOn ? on : off;
    int best = -1;
    int64_t bestTime = 0;
    for (int i = 0; i < tracks_; ++i) {
      const CNote& n = player.note(i);
      if (!pending[static_cast<size_t>(i)] ||
          static_cast<uint8_t>((noteOn ? 0x90 : 0x80) + n.channel) != e.status ||
          static_cast<uint8_t>(n.pitch) != e.data1 || static_cast<uint8_t>(n.velocity) != e.data2)
        continue;
      const int64_t time = noteOn ? n.start : static_cast<int64_t>(n.start) + n.duration;
      if (best < 0 || time < bestTime) {
        best = i;
        bestTime = time;
      }
    }
    if (best >= 0) pending[static_cast<size_t>(best)] = false;
    owner[k] = best;
  }
}

int BlockEventCount(const MidiEvent* block) {
  int n = 0;
  while (n < kBufferEvents - 1 && block[n].data1 != MIDI_END_OF_BLOCK) ++n;
  return n;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notes that came in and have not ended yet, so that a source that goes away mid-note can
// be answered with the note-offs it never sent, and nothing downstream is left holding a key.

#include <bitset>
#include <cstdint>

#include "midi/MidiBytes.h"
#include "midi/MidiInputMessage.h"

namespace velk {

class HeldNotes {
 public:
  void Take(const MidiInputMessage& m) {
    if (m.status > kLastChannelStatus) return;
    const int channel = ChannelOf(m.status);
    if (StartsNote(m.status, m.data2)) {
      held_.set(Key(channel, m.data1));
    } else if (EndsNote(m.status, m.data2)) {
      held_.reset(Key(channel, m.data1));
    } else if (KindOf(m.status) == kControlChange &&
               (m.data1 == kAllNotesOff || m.data1 == kAllSoundOff)) {
      for (int key = 0; key < 128; ++key) held_.reset(Key(channel, key));
    }
  }
  // Hands a note-off for each held note to release (channel by channel, key by key), and forgets
  // them all.
  template <typename Release>
  void ReleaseAll(double atMs, Release&& release) {
    if (held_.none()) return;
    for (size_t i = 0; i < held_.size(); ++i) {
      if (!held_.test(i)) continue;
      MidiInputMessage off;
      off.atMs = atMs;
      off.status = StatusOf(kNoteOff, static_cast<int>(i / 128));
      off.data1 = static_cast<uint8_t>(i % 128);
      release(off);
    }
    held_.reset();
  }
  bool any() const { return held_.any(); }

 private:
  static size_t Key(int channel, int key) { return static_cast<size_t>(channel * 128 + (key & 0x7F)); }
  std::bitset<16 * 128> held_;
};

}  // namespace velk

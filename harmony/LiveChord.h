// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A chord played live, which stands in for the harmony table while it is set: the chord in force
// for every note generated from then on, whatever the table says at the note's time.
//
// Threads: written by whoever hears the chord (VELK's MIDI input thread), read by the generators
// on the thread that fills the blocks and by the transport as it hands notes over, none of them
// ever waiting: the whole entry packs into one atomic word.

#include <atomic>
#include <cstdint>

#include "harmony/HarmonyTable.h"

namespace velk {

class LiveChord {
 public:
  // Sets the chord in force (the entry's key and cells; its duration does not count).
  void Set(const HarmonyEntry& entry);
  // The composition's own harmony is in force again.
  void Clear();
  // Whether a chord is set; it goes into *entry (duration 0) when one is.
  bool Get(HarmonyEntry* entry) const { return Unpack(word_.load(std::memory_order_acquire), entry); }
  // Counts every Set and Clear: a note fitted under one generation can tell that the chord has
  // changed since.
  uint32_t generation() const {
    return static_cast<uint32_t>(word_.load(std::memory_order_acquire) >> 32);
  }
  // The chord and its generation, read together.
  bool Snapshot(HarmonyEntry* entry, uint32_t* generation) const;

 private:
  static bool Unpack(uint64_t word, HarmonyEntry* entry);
  void Store(uint64_t chord);

  // Bits 0-11: in scale, by pitch class; 12-23: chord tones; 24-28: key; 29: set;
  // 32-63: generation.
  std::atomic<uint64_t> word_{0};
};

}  // namespace velk

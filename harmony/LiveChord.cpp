// SPDX-License-Identifier: GPL-3.0-or-later
#include "harmony/LiveChord.h"

namespace velk {
namespace {
// Bit 29 tells a set chord from a cleared one: Clear stores 0, so the bit is off and Unpack
// reports no chord.
constexpr uint64_t kSetBit = uint64_t{1} << 29;
constexpr uint64_t kChordBits = (uint64_t{1} << 32) - 1;
}  // namespace

void LiveChord::Store(uint64_t chord) {
  uint64_t old = word_.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    // The generation sits in the high 32 bits and rises by one per store, wrapping from 0xFFFFFFFF
    // to 0. A failed exchange reloads old, so racing stores each count once and none is lost.
    next = ((old >> 32) + 1) << 32 | chord;
  } while (!word_.compare_exchange_weak(old, next, std::memory_order_acq_rel));
}

void LiveChord::Set(const HarmonyEntry& entry) {
  // key & 31 keeps the key inside bits 24-28. For example, pitch class 4 marked in scale and chord
  // tone sets bits 4 and 16.
  uint64_t chord = kSetBit | (static_cast<uint64_t>(entry.key & 31) << 24);
  for (int pc = 0; pc < 12; ++pc) {
    const PitchClassCell& c = entry.cells[static_cast<size_t>(pc)];
    if (c.inScale) chord |= uint64_t{1} << pc;
    if (c.inScale && c.chordTone) chord |= uint64_t{1} << (12 + pc);
  }
  Store(chord);
}

void LiveChord::Clear() { Store(0); }

bool LiveChord::Unpack(uint64_t word, HarmonyEntry* entry) {
  if (!(word & kSetBit)) return false;
  if (entry) {
    entry->key = static_cast<int32_t>((word >> 24) & 31);
    entry->duration = 0;
    for (int pc = 0; pc < 12; ++pc) {
      entry->cells[static_cast<size_t>(pc)].inScale = (word >> pc) & 1;
      entry->cells[static_cast<size_t>(pc)].chordTone = (word >> (12 + pc)) & 1;
    }
  }
  return true;
}

bool LiveChord::Snapshot(HarmonyEntry* entry, uint32_t* generation) const {
  // A single load, so the chord and its generation always come from the same Store, unlike Get
  // followed by generation().
  const uint64_t word = word_.load(std::memory_order_acquire);
  if (generation) *generation = static_cast<uint32_t>(word >> 32);
  return Unpack(word & kChordBits, entry);
}

}  // namespace velk

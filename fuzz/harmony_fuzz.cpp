// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the scales and chords parser and checks what the rest of the program
// relies on whatever the text: the table is never empty, lookups land on one of its entries, the
// message fits the callers' buffers, and a chord tone always lies in the scale.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harmony/HarmonyTable.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckEntryAt(const velk::HarmonyTable& table, int32_t t) {
  const velk::HarmonyEntry* found = &table.EntryAt(t);
  Require(found >= &table.entry(0) && found <= &table.entry(table.count() - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velk::HarmonyTable table;
  std::string message;
  const bool parsed = table.Parse(text, &message);

  Require(table.count() >= 1 && table.count() <= velk::HarmonyTable::kMaxEntries);
  Require(message.size() <= velk::HarmonyTable::kMaxMessageLength);
  Require(message.empty() == parsed);
  if (!parsed) Require(table.count() == 1);

  const int32_t total = table.totalTicks();
  Require(total >= 0);
  for (int32_t t : {int32_t{0}, int32_t{1}, total - 1, total, total + 1, int32_t{-1}, INT32_MAX, INT32_MIN}) {
    CheckEntryAt(table, t);
  }

  int64_t sum = 0;
  for (int i = 0; i < table.count(); ++i) {
    const velk::HarmonyEntry& entry = table.entry(i);
    Require(entry.key >= 0 && entry.key <= 16);
    // Only the table of a text without chords has an entry of no duration.
    Require(entry.duration >= 1 || table.count() == 1);
    sum += entry.duration;
    int inScale = 0;
    for (const velk::PitchClassCell& cell : entry.cells) {
      Require(!cell.chordTone || cell.inScale);
      inScale += cell.inScale ? 1 : 0;
    }
    Require(inScale >= 1 && inScale <= 7);
  }
  Require(sum == total);
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/LaneNote.h"

#include <algorithm>

#include "engine/Note.h"
#include "harmony/HarmonyTable.h"

namespace velk {

ToneClass ClassifyTone(const HarmonyEntry& entry, int32_t pitch) {
  // Adding 12 before the second modulo keeps the pitch class in 0..11 for negative pitches: -1
  // gives 11.
  const PitchClassCell& cell = entry.cells[static_cast<size_t>(((pitch % 12) + 12) % 12)];
  if (cell.chordTone) return ToneClass::kChordTone;
  return cell.inScale ? ToneClass::kScaleTone : ToneClass::kOther;
}

LaneNote MakeLaneNote(const CNote& note, bool seedReplay, const HarmonyTable& harmony) {
  LaneNote lane;
  lane.start = note.start;
  // A negative duration is stored as 0. The pitch is clamped before it is classified, so the cells
  // lookup and the lane both use the same in-range pitch.
  lane.duration = std::max(note.duration, 0);
  lane.pitch = std::clamp(note.pitch, 0, 127);
  lane.velocity = std::clamp(note.velocity, 0, 127);
  lane.seedReplay = seedReplay;
  lane.tone = ClassifyTone(harmony.EntryAt(note.start), lane.pitch);
  return lane;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/NoteLaneSet.h"

#include "engine/Note.h"

namespace velk {
namespace {
// Feeding ignores any track outside this range, and a snapshot of such a track comes back empty.
// lane() itself does not check the range.
bool IsTrack(int track) { return track >= 0 && track < kMaxTracks; }
}  // namespace

NoteLaneSet::NoteLaneSet(const HarmonyTable& harmony) : harmony_(harmony) {}

void NoteLaneSet::TrackRestarted(int track, const LaneInfo& info) {
  if (IsTrack(track)) lane(track).Restart(info);
}

void NoteLaneSet::NoteFetched(int track, const CNote& note, bool seedReplay, const LaneInfo& info) {
  if (!IsTrack(track)) return;
  NoteLane& l = lane(track);
  // The info is refreshed with every note, so mute or range changes made since the last restart
  // reach the lane before the note is added.
  l.SetInfo(info);
  l.Add(MakeLaneNote(note, seedReplay, harmony_));
}

LaneSnapshot NoteLaneSet::Snapshot(int track, int64_t spanTicks) const {
  LaneSnapshot snapshot;
  // The one-argument form reads now_ once and uses that value for the whole snapshot.
  Snapshot(track, now(), spanTicks, snapshot);
  return snapshot;
}

void NoteLaneSet::Snapshot(int track, int64_t now, int64_t spanTicks, LaneSnapshot& out) const {
  if (IsTrack(track)) {
    lane(track).Snapshot(now, spanTicks, out);
  } else {
    // The whole snapshot is reset, which drops any stored notes and bar lines, but now is kept so
    // a view still knows the current tick.
    out = LaneSnapshot{};
    out.now = now;
  }
}

}  // namespace velk

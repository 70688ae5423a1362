// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/LaneRecorder.h"

#include "engine/TrackGenerator.h"
#include "transport/Player.h"

namespace velk {
namespace {
bool IsTrack(int i) { return i >= 0 && i < kMaxTracks; }
}  // namespace

LaneRecorder::LaneRecorder(PlayerTracks& tracks, const CPlayer& player, FetchedNotes& sink)
    : tracks_(tracks), player_(player), sink_(sink) {}

LaneInfo LaneRecorder::InfoOf(int i) {
  const CTrackGenerator& g = tracks_.TrackGenerator(i);
  LaneInfo info;
  // A silent track (empty seed) has no bar to draw.
  info.barTicks = g.active && g.order > 0 ? g.grid().bar : 0;
  info.lowPitch = g.lowPitch;
  info.highPitch = g.highPitch;
  info.muted = tracks_.TrackMuted(i);
  return info;
}

CTrackGenerator& LaneRecorder::TrackGenerator(int i) {
  Flush();
  CTrackGenerator& g = tracks_.TrackGenerator(i);
  if (IsTrack(i)) asked_[static_cast<size_t>(i)] = {true, g.noteIndex, g.noteIndex < g.order};
  return g;
}

bool LaneRecorder::ApplySettings(int i) {
  Flush();
  const bool playing = tracks_.ApplySettings(i);
  if (IsTrack(i)) sink_.TrackRestarted(i, InfoOf(i));
  return playing;
}

void LaneRecorder::Flush() {
  for (int i = 0; i < kMaxTracks; ++i) {
    Asked& asked = asked_[static_cast<size_t>(i)];
    if (!asked.pending) continue;
    asked.pending = false;
    // The track may have been deleted since; its note can no longer be told apart.
    if (i >= tracks_.TrackCount()) continue;
    // Every note the generator hands out moves its position on (see CTrackGenerator::NextNote).
    if (tracks_.TrackGenerator(i).noteIndex == asked.noteIndex) continue;
    sink_.NoteFetched(i, player_.note(i), asked.seedReplay, InfoOf(i));
  }
}

}  // namespace velk

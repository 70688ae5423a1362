// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stands between the transport and the tracks it plays and reports to a FetchedNotes every note
// the transport takes from a track, as it is sent, and every time a track starts over. The
// transport is attached to the recorder in place of the tracks and is not changed otherwise.
//
// How a note is seen: the transport asks a track for its generator once for each note it takes
// (CPlayer::FetchNote) and leaves the note in m_Note[track] with its pitch and velocity as sent.
// The recorder keeps the generator's position when it is asked for it. By the next time any
// generator is asked for, and at Flush, that note is complete: if the generator moved on, a note
// was taken and m_Note holds it; if not (the track had run out), nothing is recorded.
//
// Thread: the thread that fills the transport's blocks (the player thread while playing, the
// caller of Play), under the tracks' lock. The transport calls Flush there after each fill (its
// filled hook), so that the last notes of a fill are recorded at once and not at the next fill;
// anyone else who flushes holds the tracks' lock too.

#include <array>
#include <cstdint>

#include "common/CompositionLimits.h"
#include "composition/FetchedNotes.h"
#include "composition/LaneNote.h"
#include "transport/PlayerTracks.h"

namespace velk {

class CPlayer;

class LaneRecorder : public PlayerTracks {
 public:
  // tracks, player and sink must outlive the recorder.
  LaneRecorder(PlayerTracks& tracks, const CPlayer& player, FetchedNotes& sink);

  int TrackCount() const override { return tracks_.TrackCount(); }
  int TrackChannel(int i) const override { return tracks_.TrackChannel(i); }
  int TrackProgram(int i) const override { return tracks_.TrackProgram(i); }
  int TrackVolume(int i) const override { return tracks_.TrackVolume(i); }
  bool TrackMuted(int i) const override { return tracks_.TrackMuted(i); }
  bool TrackMutedAlone(int i) const override { return tracks_.TrackMutedAlone(i); }
  CTrackGenerator& TrackGenerator(int i) override;
  bool ApplySettings(int i) override;
  void EnableTrackEditing(bool enable) override { tracks_.EnableTrackEditing(enable); }
  TracksLock Lock() override { return tracks_.Lock(); }
  TracksLock TryLock() override { return tracks_.TryLock(); }

  // Records the notes taken since the last time a generator was asked for.
  void Flush();

  // The track's measures as its lane draws them, read from its generator and settings.
  LaneInfo InfoOf(int i);

 private:
  struct Asked {
    bool pending = false;
    int32_t noteIndex = 0;  // the generator's position when asked
    bool seedReplay = false;
  };

  PlayerTracks& tracks_;
  const CPlayer& player_;
  FetchedNotes& sink_;
  std::array<Asked, kMaxTracks> asked_{};
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a LaneRecorder puts the notes the transport fetches: the window's lanes (NoteLaneSet),
// or all the notes of a render for its picture.
//
// Thread: called on the thread that fills the transport's blocks.

namespace velk {

struct CNote;
struct LaneInfo;

class FetchedNotes {
 public:
  virtual ~FetchedNotes() = default;
  // The track was prepared for a play: its clock starts over at tick 0.
  virtual void TrackRestarted(int track, const LaneInfo& info) = 0;
  // The transport took the track's next note. note is as sent (pitch within MIDI's range, the
  // volume applied, velocity 0 when muted); seedReplay: it is one of the seed's own notes,
  // replayed before the generator continues. info is the track's as the note was taken.
  virtual void NoteFetched(int track, const CNote& note, bool seedReplay, const LaneInfo& info) = 0;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A composition as it plays, without a window: the tempo, the harmony table and the tracks,
// taken from a file's records and given back as records. velk-render plays one; anything that
// needs a composition apart from the window (recording, other front ends) starts here.
//
// Thread: one thread at a time; the generators share the process's random source.

#include <memory>
#include <string>
#include <vector>

#include "composition/TrackStateTracks.h"
#include "files/Composition.h"
#include "harmony/HarmonyTable.h"

namespace velk {

class CompositionModel : public TrackStateTracks {
 public:
  // Takes a composition as the window's loader does: the scales and chords text and each seed
  // are parsed (messages through the message service), options reach the generators at once.
  void Take(const Composition& composition);
  // The composition as the file would store it now.
  Composition ToComposition() const;

  int32_t speed() const { return speed_; }
  const HarmonyTable& harmony() const { return harmony_; }

  int TrackCount() const override { return static_cast<int>(tracks_.size()); }
  TrackState& State(int i) override { return *tracks_[static_cast<size_t>(i)].state; }
  const TrackState& State(int i) const override { return *tracks_[static_cast<size_t>(i)].state; }
  void EnableTrackEditing(bool) override {}

 private:
  struct Track {
    std::unique_ptr<TrackState> state;
    std::string seedText;
  };
  HarmonyTable harmony_;
  std::string scalesText_;
  std::vector<Track> tracks_;
  int32_t speed_ = kDefaultSpeed;
};

}  // namespace velk

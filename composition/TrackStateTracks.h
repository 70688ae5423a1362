// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the transport asks of the tracks, answered from track states. The window's track list
// says where its states are (in its panels), the composition model holds its own.

#include "composition/TrackState.h"
#include "transport/PlayerTracks.h"

namespace velk {

class TrackStateTracks : public PlayerTracks {
 public:
  virtual TrackState& State(int i) = 0;
  virtual const TrackState& State(int i) const = 0;

  int TrackChannel(int i) const override { return State(i).settings.channel; }
  int TrackProgram(int i) const override { return State(i).settings.program; }
  int TrackVolume(int i) const override { return State(i).settings.volume(); }
  // Unheard: muted, or another track is soloed and this one is not.
  bool TrackMuted(int i) const override {
    return State(i).settings.mute || (!State(i).solo && AnySolo());
  }
  bool TrackMutedAlone(int i) const override { return State(i).settings.mute; }
  bool AnySolo() const {
    for (int i = 0; i < TrackCount(); ++i)
      if (State(i).solo) return true;
    return false;
  }
  CTrackGenerator& TrackGenerator(int i) override { return State(i).generator; }
  bool ApplySettings(int i) override { return State(i).Apply(); }
  TracksLock Lock() override { return TracksLock(mutex_); }
  TracksLock TryLock() override { return TracksLock(mutex_, std::try_to_lock); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace velk

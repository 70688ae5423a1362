// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the transport needs of the tracks, in list order: the window's track list implements it
// over its panels, velk-render over a loaded composition.
//
// Threads: while playing, the transport fills its blocks on the output library's player thread,
// holding Lock(); whoever changes a track or the harmony while it plays holds it too, briefly.

#include <mutex>

namespace velk {

using TracksLock = std::unique_lock<std::recursive_mutex>;

class CTrackGenerator;

class PlayerTracks {
 public:
  virtual ~PlayerTracks() = default;
  virtual int TrackCount() const = 0;
  virtual int TrackChannel(int i) const = 0;  // 0..15
  virtual int TrackProgram(int i) const = 0;  // 0..127
  virtual int TrackVolume(int i) const = 0;   // percent
  virtual bool TrackMuted(int i) const = 0;
  // Muted by its own setting alone, whatever another track's Solo says: what a track's audition
  // (a play of that one track) goes by.
  virtual bool TrackMutedAlone(int i) const { return TrackMuted(i); }
  virtual CTrackGenerator& TrackGenerator(int i) = 0;
  // Prepares the track's generator from its seed and settings; false: the track stays silent.
  virtual bool ApplySettings(int i) = 0;
  // Move Up, Move Down and Delete Track (and Add Track) are usable only while stopped.
  virtual void EnableTrackEditing(bool enable) = 0;
  // Keeps the tracks from changing while held (tracks that never change while playing: no lock).
  virtual TracksLock Lock() { return {}; }
  // Lock() if it is free now: a lock that has a mutex but does not own it means another thread
  // holds the tracks, and the caller must not wait for it.
  virtual TracksLock TryLock() { return {}; }
};

}  // namespace velk

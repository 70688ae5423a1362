// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a track panel reaches through its links: the frame's modified marker and brushes, the
// console's transport and harmony table, and the track list that holds it.

#include "transport/PlayerTracks.h"

class QBrush;

namespace velk {

class BrushTable;
class CPlayer;
class HarmonyTable;

class TrackPanelHost {
 public:
  virtual ~TrackPanelHost() = default;
  // Held while a panel changes its track, so that the transport never fills a block from a
  // half-made change (it fills on its own thread while playing).
  virtual TracksLock LockTracks() = 0;
  virtual void SetModified(bool modified) = 0;
  virtual const BrushTable& Brushes() const = 0;
  virtual CPlayer& Player() = 0;
  virtual const HarmonyTable* Harmony() const = 0;
  // The list position of the first panel carrying channel, or -1.
  virtual int IndexOfChannel(int channel) const = 0;
  virtual void MoveTrackUp(int channel) = 0;
  virtual void MoveTrackDown(int channel) = 0;
  // Destroys the panel carrying channel once the current event has been handled.
  virtual void DeleteTrack(int channel) = 0;
};

}  // namespace velk

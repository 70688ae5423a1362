// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a track panel reaches through its links: the composition model that holds its track, the
// frame's brushes, the transport, the track list that holds it, and playing along (MIDI learn,
// seed capture) where the window offers it.

class QBrush;

namespace velk {

class BrushTable;
class CompositionModel;
class ControlLearning;
class CPlayer;

class TrackPanelHost {
 public:
  virtual ~TrackPanelHost() = default;
  virtual CompositionModel& Model() = 0;
  virtual const BrushTable& Brushes() const = 0;
  virtual CPlayer& Player() = 0;
  // Move Up, Move Down and Delete Track of the panel carrying channel.
  virtual void MoveTrackUp(int channel) = 0;
  virtual void MoveTrackDown(int channel) = 0;
  // Destroys the panel carrying channel once the current event has been handled.
  virtual void DeleteTrack(int channel) = 0;
  // Where the panel's sliders, Mute and Prepare are offered to MIDI learn; none: they are not.
  virtual ControlLearning* Learning() { return nullptr; }
  // Seed capture: the track armed (-1: none), and arming or disarming one (one at a time).
  virtual int ArmedTrack() const { return -1; }
  virtual void ArmTrack(int /*track*/, bool /*on*/) {}
};

}  // namespace velk

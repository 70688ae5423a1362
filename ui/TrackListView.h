// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lower pane: up to 16 track panels stacked in list order, which is playing order and file
// order. It is what the transport plays (PlayerTracks) and what the panels reach (their host).
//
// Thread: the user-interface thread.

#include <QScrollArea>

#include <functional>
#include <vector>

#include "composition/TrackStateTracks.h"
#include "ui/TrackPanelHost.h"

namespace velk {

class CTrackDlg;

// What the track list reaches outside itself; the frame wires it.
struct TrackListLinks {
  const BrushTable* brushes = nullptr;
  CPlayer* player = nullptr;
  const HarmonyTable* harmony = nullptr;
  std::function<void(bool)> setModified;
  // Add Track is usable only while Move and Delete are.
  std::function<void(bool)> enableAddTrack;
};

class CTrackListView : public QScrollArea, public TrackStateTracks, public TrackPanelHost {
  Q_OBJECT

 public:

  explicit CTrackListView(QWidget* parent = nullptr);
  ~CTrackListView() override;

  // Before the first track is added.
  void Attach(TrackListLinks links);

  bool AddTrack();
  void RemoveAllTracks();
  void MoveTrackUp(int channel) override;
  void MoveTrackDown(int channel) override;
  void DeleteTrack(int channel) override;
  void EnableTrackEditing(bool enable) override;
  int FirstFreeChannel() const;
  void LayoutTracks();
  void UpdateScrollSizes();
  void ScrollToLastTrack();

  int count() const { return static_cast<int>(panels_.size()); }
  CTrackDlg* panel(int i) const { return panels_[static_cast<size_t>(i)]; }

  // The tracks the transport plays: the panels' states.
  int TrackCount() const override { return count(); }
  TrackState& State(int i) override;
  const TrackState& State(int i) const override;

  // TrackPanelHost
  void SetModified(bool modified) override;
  const BrushTable& Brushes() const override;
  CPlayer& Player() override;
  const HarmonyTable* Harmony() const override;
  int IndexOfChannel(int channel) const override;
  TracksLock LockTracks() override { return Lock(); }

 private:
  int PanelHeightPx() const;

  TrackListLinks links_;
  QWidget* area_;
  std::vector<CTrackDlg*> panels_;
};

}  // namespace velk

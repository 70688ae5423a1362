// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lower pane: a panel for each of the composition model's tracks (up to 16), stacked in list
// order, which is playing order and file order. It follows the model: tracks that come, go or
// move there come, go or move here.
//
// Thread: the user-interface thread.

#include <QScrollArea>

#include <functional>
#include <vector>

#include "composition/CompositionModel.h"
#include "ui/TrackPanelHost.h"

namespace velk {

class CTrackDlg;

// What the track list reaches outside itself; the frame wires it.
struct TrackListLinks {
  const BrushTable* brushes = nullptr;
  CPlayer* player = nullptr;
  // Add Track is usable only while Move and Delete are.
  std::function<void(bool)> enableAddTrack;
  ControlLearning* learning = nullptr;
  // Seed capture: which track is armed (-1: none), and the Arm buttons' requests.
  std::function<int()> armed;
  std::function<void(int track, bool on)> arm;
};

class CTrackListView : public QScrollArea, public TrackPanelHost, public CompositionObserver {
  Q_OBJECT

 public:
  explicit CTrackListView(CompositionModel& model, QWidget* parent = nullptr);
  ~CTrackListView() override;

  // Before the first track is added.
  void Attach(TrackListLinks links);

  // Edits of the model, as the buttons make them.
  bool AddTrack();
  void MoveTrackUp(int channel) override;
  void MoveTrackDown(int channel) override;
  void DeleteTrack(int channel) override;
  void LayoutTracks();
  void UpdateScrollSizes();
  void ScrollToLastTrack();

  int count() const { return static_cast<int>(panels_.size()); }
  CTrackDlg* panel(int i) const { return panels_[static_cast<size_t>(i)]; }

  // TrackPanelHost
  CompositionModel& Model() override { return model_; }
  const BrushTable& Brushes() const override;
  CPlayer& Player() override;
  ControlLearning* Learning() override { return links_.learning; }
  int ArmedTrack() const override { return links_.armed ? links_.armed() : -1; }
  void ArmTrack(int track, bool on) override;
  // Every panel's Arm button as the armed track is now.
  void ShowArmed();

  // CompositionObserver
  void TracksChanged() override;
  void TrackChanged(int i) override;
  void TrackEditingEnabled(bool enable) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int PanelHeightPx() const;
  int PanelWidthPx() const;

  CompositionModel& model_;
  TrackListLinks links_;
  QWidget* area_;
  std::vector<CTrackDlg*> panels_;
};

}  // namespace velk

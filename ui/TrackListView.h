#pragma once
// The lower pane: up to 16 track panels stacked in list order, which is playing order and file
// order. It is what the transport plays (PlayerTracks) and what the panels reach (their host).
//
// Thread: the user-interface thread.

#include <QScrollArea>

#include <vector>

#include "playback/PlayerTracks.h"
#include "ui/TrackPanelHost.h"

namespace velk {

class CMainFrame;
class CTrackDlg;

class CTrackListView : public QScrollArea, public PlayerTracks, public TrackPanelHost {
  Q_OBJECT

 public:
  static constexpr int kMaxTracks = 16;
  static constexpr int kScrollWidth = 1175;

  explicit CTrackListView(QWidget* parent = nullptr);
  ~CTrackListView() override;

  void SetFrame(CMainFrame* frame);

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

  // PlayerTracks
  int TrackCount() const override { return count(); }
  int TrackChannel(int i) const override;
  int TrackProgram(int i) const override;
  int TrackVolume(int i) const override;
  bool TrackMuted(int i) const override;
  CTrackGenerator& TrackGenerator(int i) override;
  bool ApplySettings(int i) override;

  // TrackPanelHost
  void SetModified(bool modified) override;
  const BrushTable& Brushes() const override;
  CPlayer& Player() override;
  const HarmonyTable* Harmony() const override;
  int IndexOfChannel(int channel) const override;

 private:
  int PanelHeightPx() const;

  CMainFrame* frame_ = nullptr;
  QWidget* area_;
  std::vector<CTrackDlg*> panels_;
};

}  // namespace velk

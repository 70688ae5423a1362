// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One track of the composition: its seed melody, MIDI program, pitch range, options and the 25
// sliders (volume, eight generator parameters, sixteen weights). It owns the track's seed note
// list and generator; the rules behind its controls live in composition/.
//
// Thread: the user-interface thread only.

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "composition/PanelScroll.h"
#include "composition/TrackState.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace velk {

class NoteLaneView;
class TrackPanelHost;

class CTrackDlg : public QWidget {
  Q_OBJECT

 public:
  // Option box ids, as SetOption takes them.
  static constexpr int kMute = 1005;
  static constexpr int kBarBound = 1009;
  static constexpr int kSeedLoop = 1010;
  static constexpr int kRawFeedback = 1013;
  static constexpr int kAuto = 1026;

  // Builds the controls and gives them their defaults (what OnInitDialog does). The generator's
  // harmony link is the host's table.
  CTrackDlg(TrackPanelHost& host, QWidget* parent = nullptr);
  ~CTrackDlg() override;

  // Setters for the list view and the file loader.
  void SetChannel(int channel);
  void SetProgram(int program);
  void SetRange(int first, int second);
  void SetSliderPosition(int k, int position);
  void SetOption(int id, bool state);
  void SetSeedText(const std::string& text);
  // Everything at once, as a composition file gives it: the setters above in the file's order
  // (the channel first, as the program change is sent on it; the weights after the seed).
  void Load(const TrackSettings& settings, const std::string& seedText);

  // Prepares the generator from the seed as last parsed and the sliders; false: silent.
  bool ApplySettings();
  // The Prepare button's work: parse the seed box, audition the seed alone.
  bool PrepareSeed();
  void Normalize(std::optional<int> held);
  void ClearWeights();
  // Move Up, Move Down and Delete Track.
  void EnableTrackEditing(bool enable);

  int channel() const { return state_.settings.channel; }
  int program() const { return state_.settings.program; }
  int volume() const { return state_.settings.volume(); }
  bool mute() const { return state_.settings.mute; }
  // Everything the composition file stores of this panel, as the controls stand.
  const TrackSettings& settings() const { return state_.settings; }
  std::string SeedText() const;
  TrackState& state() { return state_; }
  const TrackState& state() const { return state_; }
  CTrackGenerator& generator() { return state_.generator; }
  const CNoteList& seedList() const { return state_.seed; }

  // The lane that shows what the track has played.
  NoteLaneView* laneView() const;

  // The height every panel has, in pixels.
  static int PanelHeight(const QFont& font);

 private:
  struct Controls;

  // The thin border every panel has, which parts stacked panels from each other.
  void paintEvent(QPaintEvent* event) override;

  void CreateControls();
  void CreateSliders();
  void ConnectControls();
  void AddTips();

  // Handlers.
  void OnSliderAction(int k, ScrollCommand command);
  void OnProgramBarAction(ScrollCommand command);
  void OnRangeBarAction(RangeBar bar, ScrollCommand command);
  void OnProgramBoxChanged();
  void OnSeedBoxChanged();
  void OnOptionClicked(int id, bool checked);
  void OnMoveUp();
  void OnMoveDown();
  void OnDeleteTrack();

  // Mirroring the settings into the controls.
  void WriteProgramBox();
  void ShowProgramBoxText();
  void WriteSeedBox(const QString& text);
  void ShowSlider(int k);
  void ShowWeightSliders();
  void ShowProgram();
  void ColourTrackLabel();
  void ColourSliderBars();
  void SendProgramChange();
  void SetWeightsInUse(int count);

  std::unique_ptr<Controls> ui_;
  TrackPanelHost& host_;
  TrackState state_;
  bool initialised_ = false;
};

}  // namespace velk

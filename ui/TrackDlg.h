// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One track of the composition as a panel: its seed melody, MIDI program, pitch range, options
// and the 25 sliders (volume, eight generator parameters, sixteen weights). The track itself is
// the composition model's: the panel shows it and sends the model every edit; the rules behind
// its controls live in composition/.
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

class CompositionModel;
class NoteLaneView;
class TrackPanelHost;

class CTrackDlg : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls and shows the model's track at position track, which it follows when
  // tracks move.
  CTrackDlg(TrackPanelHost& host, int track, QWidget* parent = nullptr);
  ~CTrackDlg() override;

  // Edits of the panel's track, sent to the model as the controls would send them.
  void SetChannel(int channel);
  void SetProgram(int program);
  void SetRange(int first, int second);
  void SetSliderPosition(int k, int position);
  void SetOption(TrackOption option, bool on);
  // The text typed and parsed; "" when it parsed, else why not (not shown).
  std::string SetSeedText(const std::string& text);
  // Everything at once, as a composition file gives it; "" or the message, naming the track.
  std::string Load(const TrackSettings& settings, const std::string& seedText);
  // Shows the track as the model holds it now.
  void ShowTrack();

  // Prepares the generator from the seed as last parsed and the sliders; false: silent.
  bool ApplySettings();
  // The Prepare button's work: parse the seed text, audition the seed alone (a text that does
  // not parse is told in a message box).
  bool PrepareSeed();
  void Normalize(std::optional<int> held);
  void ClearWeights();
  // Move Up, Move Down and Delete Track.
  void EnableTrackEditing(bool enable);
  // The Arm button as the host says the armed track is now.
  void ShowArmed();

  int channel() const { return state_.settings.channel; }
  int program() const { return state_.settings.program; }
  int volume() const { return state_.settings.volume(); }
  bool mute() const { return state_.settings.mute; }
  // The track's settings and seed text as the model holds them.
  const TrackSettings& settings() const;
  std::string SeedText() const;
  const TrackState& state() const { return state_; }
  // The track's position in the model, or -1 once it has gone.
  int index() const;
  CTrackGenerator& generator() { return state_.generator; }
  const CNoteList& seedList() const { return state_.seed; }

  // The lane that shows what the track has played.
  NoteLaneView* laneView() const;

  // The height every panel has, in pixels.
  static int PanelHeight(const QFont& font);
  // The narrowest a panel gets, in pixels: its controls and a narrow note lane. The list makes it
  // wider to fill its view, and the lane takes the width.
  static int MinimumWidth(const QFont& font);

 private:
  struct Controls;

  // The thin border every panel has, which parts stacked panels from each other.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  void CreateControls();
  void CreateSliders();
  void ConnectControls();
  void AddTips();
  void SetTabOrder();
  // The sliders (their bars and boxes), Mute and Prepare, to MIDI learn, when the host offers it.
  void OfferToLearning();

  // Handlers.
  void OnSliderAction(int k, ScrollCommand command);
  void OnProgramBarAction(ScrollCommand command);
  void OnRangeBarAction(RangeBar bar, ScrollCommand command);
  void OnProgramBoxEdited();
  void OnSliderTyped(int k, const QString& text);
  void OnSeedBoxChanged();
  void OnOptionClicked(TrackOption option, bool checked);
  void OnMoveUp();
  void OnMoveDown();
  void OnDeleteTrack();

  // Mirroring the settings into the controls.
  void ShowProgramBoxText();
  void ShowSlider(int k);
  // The controls' names and the descriptions that carry their values, for screen readers.
  void ShowNames();
  void DescribeValues();
  void ShowProgram();
  void ColourTrackLabel();
  void ColourSliderBars();
  void SendProgramChange();
  CompositionModel& model() const;

  std::unique_ptr<Controls> ui_;
  TrackPanelHost& host_;
  TrackState& state_;  // the model's, which keeps it at one address while the track lives
  int sentProgram_ = -1, sentChannel_ = -1;  // the program change the device has last been sent
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The upper pane: Add Track, Play, Stop, the tempo, and the scales and chords editor. It owns the
// one transport; the tempo and the harmony it shows and edits are the composition model's.
//
// Thread: the user-interface thread. The transport refills on the player thread.

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "composition/CompositionModel.h"
#include "transport/Player.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace velk {

class BrushTable;
class ControlLearning;
class HarmonyTimeline;
class HarmonyView;
class PlayerTracks;

// What the console reaches outside itself; the frame wires it.
struct ConsoleLinks {
  PlayerTracks* tracks = nullptr;     // what the transport plays
  const BrushTable* brushes = nullptr;
  std::function<void()> addTrack;     // Add Track was clicked
  // The transport has filled blocks (Play, a refill): on the filling thread, the tracks locked.
  std::function<void()> filled;
  // Where the tempo, Play/Stop and Prepare are offered to MIDI learn; none: they are not.
  ControlLearning* learning = nullptr;
};

class CConsole : public QWidget, public CompositionObserver {
  Q_OBJECT

 public:
  static constexpr int kMinTempoBar = 10;

  CConsole(MidiOutput& output, CompositionModel& model, QWidget* parent = nullptr);
  ~CConsole() override;

  // The narrowest the console folds to with font: the scales box and the harmony view narrow, the
  // buttons and the tempo keep their size.
  static int MinimumWidth(const QFont& font);

  // Links the console once both panes exist: the transport gets the tracks; tempo 90.
  void Attach(ConsoleLinks links);
  // Edits of the model, as loading makes them; the scales text is parsed and a text that does
  // not parse is told.
  void SetScalesText(const std::string& text);
  void SetTempoFromSpeed(int speed);
  // The tick sounding now, for the harmony view.
  void ShowSounding(int64_t tick);
  const HarmonyTimeline& harmonyTimeline() const;
  HarmonyView* harmonyView() const { return harmonyView_; }
  // Add Track is usable only while nothing plays.
  void EnableAddTrack(bool enable);
  // Gives the keyboard focus to the tempo bar: where the window starts, so that Space plays and
  // stops from the first key (a focused button would take it).
  void FocusTempo();

  std::string ScalesText() const { return model_.scalesText(); }
  CPlayer& player() { return player_; }
  const HarmonyTable& harmony() const { return model_.harmony(); }

  // CompositionObserver
  void HarmonyChanged() override;
  void TempoChanged() override;

 protected:
  // The console's picture, drawn with its alpha over the background.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The buttons keep Space and Return, the tempo box its editing keys and focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnPrepare();
  void OnTempoAction(int action);
  void OnScalesEdited();
  // The typed tempo, limited to the range and made the nearest one a speed plays; a box left
  // empty keeps the tempo in force.
  void CommitTypedTempo();
  void EditTempoBox(bool editing);
  void ShowTempo(int tempo);
  void ShowParseError(const std::string& message);
  // Places the scales box, Prepare and the harmony view in the width there is.
  void Fold();

  CompositionModel& model_;
  ConsoleLinks links_;
  CPlayer player_;
  QPushButton* addTrack_;
  QPushButton* play_;
  QPushButton* stop_;
  QPushButton* prepare_;
  QScrollBar* tempoBar_;
  QLineEdit* tempoBox_;
  QPlainTextEdit* scales_;
  HarmonyView* harmonyView_;
  // Decoded once: the console repaints whenever something over it changes.
  QPixmap picture_;
  // The scales text as last prepared or applied: Prepare is lit only while the box differs.
  QString preparedText_;
};

}  // namespace velk

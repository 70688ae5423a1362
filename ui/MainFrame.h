// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one window: the console above, the track list below, the File, Edit, MIDI and Help menus,
// the title with its "*" for unsaved changes. It owns VELK's MIDI input and playing along, which
// bring what is played into the model on the window's thread. The composition, its file and its undo history are
// the composition model's, which the frame owns; the panes show it and send it their edits, and
// the frame tells the user what the model returns as having gone wrong.
//
// Thread: the user-interface thread.

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

#include "composition/CompositionModel.h"
#include "composition/ControlTarget.h"
#include "files/Composition.h"
#include "ui/BrushTable.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QShortcut;
class QSplitter;
class QTimer;

namespace velk {

class ActivityLight;
class CConsole;
class JackTransportSource;
class ControlLearning;
class LaneRecorder;
class MidiInput;
class PlayAlong;
class PlayAlongMenu;
class WindowTransport;
class NoteLaneSet;
class CTrackListView;
class MidiOutput;
class PerformanceRecording;

class CMainFrame : public QMainWindow, public CompositionObserver {
  Q_OBJECT

 public:
  // Builds the panes and either loads commandLine (everything after the program name) or starts
  // a new composition with one track.
  CMainFrame(MidiOutput& output, const QString& commandLine, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // True: there are unsaved changes. False: what is shown is what the file holds (saved).
  void SetModified(bool modified);
  bool modified() const { return model_.modified(); }
  CompositionModel& model() { return model_; }
  const BrushTable& Brushes() const { return brushes_; }
  CConsole* console() const { return console_; }
  CTrackListView* trackList() const { return trackList_; }
  const QString& currentPath() const { return currentPath_; }

  bool LoadComposition(const QString& path);
  bool SaveComposition(const QString& path);
  // The composition as the window shows it, as a file would hold it.
  Composition CurrentComposition() const { return model_.ToComposition(); }
  // Edit > Undo and Redo: what does not parse on the way is told.
  void OnUndo();
  void OnRedo();

  // CompositionObserver
  void TracksWillChange() override;
  void TracksChanged() override;
  void TrackChanged(int i) override;
  void HistoryChanged() override;

  void OnFileNew();
  void OnFileOpen();
  // Opens path as Open does once a name is chosen (File > Open Recent, a file dropped on the
  // window): stops, asks to save changes, loads; false when nothing was opened.
  bool OpenPath(const QString& path);
  // File > Open Recent: the compositions last opened or saved, newest first.
  QStringList RecentFiles() const;
  void OnFileSave();
  void OnFileSaveAs();
  // File > Record: on, it asks a file name and plays from the start, recording; off, or at the
  // play's end, the recording is written.
  void OnFileRecord(bool on);
  void OnSelectDevice();
  // MIDI > All Notes Off: every sounding note ends at once, playing or not.
  void OnAllNotesOff();
  void OnKeyboardShortcuts();

  // Playing along.
  // Opens VELK's MIDI inputs and connects the source chosen last: the window program does at
  // start; the widget tests never do, so that they need no device.
  void OpenInput();
  // Every 10 ms: what came in goes into the model and the transport, what it says is told, the
  // activity light follows.
  void ApplyInput();
  // MIDI > Select Input and the connection it makes ("" for none), remembered when made.
  void OnSelectInput();
  void ConnectInput(const std::string& source);
  void OnControllerMap();
  // Seed capture: arms track (on) or disarms it; one track is armed at a time.
  void ArmTrack(int track, bool on);
  // MIDI > Arm Focused Track: the track holding the keyboard focus.
  void ArmFocusedTrack();
  // MIDI learn for target, told in the status bar until a controller moves or Esc.
  void StartLearning(const ControlTarget& target);
  void CancelLearning();
  void ForgetMapping(const ControlTarget& target);
  PlayAlong& playAlong() { return *playAlong_; }
  ActivityLight* activityLight() const { return activityLight_; }
  ControlLearning* learning() const { return learning_; }
  PlayAlongMenu* playAlongMenu() const { return playAlongMenu_; }
  QAction* sendClockAction() const { return sendClock_; }
  void OnUserGuide();
  void OnAppAbout();

  const QLabel* statusState() const { return statusState_; }
  const QLabel* statusPosition() const { return statusPosition_; }
  const QLabel* statusChord() const { return statusChord_; }
  const QLabel* statusDevice() const { return statusDevice_; }
  const QLabel* statusRecording() const { return statusRecording_; }
  const QLabel* statusSeed() const { return statusSeed_; }
  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }
  QAction* recordAction() const { return record_; }

  // Where Open and Save As get their file names; tests answer in place of the dialogs.
  using FileChooser = std::function<QString()>;
  void SetFileChoosers(FileChooser open, FileChooser save);
  void SetRecordingChooser(FileChooser record) { chooseRecording_ = std::move(record); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // false: the user cancelled.
  bool AskToSave();
  void Tell(const Messages& messages);
  void SetDocumentName(const QString& path);
  // Twenty-five times a second: the note lanes, the harmony view and the status bar, from the position
  // the device sounds.
  void ShowSounding();
  void StopPlayback();
  // Once the recorded play has ended: writes the recording, and while it cannot be written, tells
  // why and asks another name.
  void FinishRecording();
  void LoadCommandLine(const QString& commandLine);
  void AddRecentFile(const QString& path);
  void FillRecentMenu();
  // A device problem, told once the view timer's turn is over: a box must not stop the views.
  void TellDeviceProblem(int problem);
  // Tells what playing along says in the status bar: a box would stop the music's player.
  void TellInput(const Messages& messages);
  // The mappings changed: kept in the user's settings, named in the controls' tooltips.
  void MappingsChanged();
  // Send Clock as chosen, unless the output goes to the client whose clock VELK follows.
  void UpdateSendClock();
  // Sync > JACK Transport reads JACK's transport, from when the inputs are open.
  void FollowJackTransport();

  CompositionModel model_;  // first made, last gone: the panes observe it
  BrushTable brushes_;
  QSplitter* splitter_;
  CConsole* console_;
  CTrackListView* trackList_;
  QString currentPath_;
  MidiOutput& output_;
  std::unique_ptr<NoteLaneSet> lanes_;
  std::unique_ptr<LaneRecorder> recorder_;  // what the transport plays: the tracks, watched
  QTimer* viewTimer_;
  int64_t shownTenths_ = -1;  // the position the status bar shows, in tenths of a second
  QLabel* statusState_;
  QLabel* statusPosition_;
  QLabel* statusChord_;
  QLabel* statusDevice_;
  QLabel* statusRecording_;
  QLabel* statusSeed_;
  QMenu* recentMenu_;
  QAction* record_;
  std::shared_ptr<PerformanceRecording> recording_;  // while File > Record is on
  QString recordingPath_;
  bool toldNoAudio_ = false;
  QAction* undo_;
  QAction* redo_;
  FileChooser chooseOpen_;
  FileChooser chooseSave_;
  FileChooser chooseRecording_;
  // Playing along, in the order they go: the input's thread ends before PlayAlong does.
  std::unique_ptr<WindowTransport> transport_;
  std::unique_ptr<JackTransportSource> jackTransport_;  // while Sync follows JACK, once inputs opened
  bool inputOpened_ = false;
  std::unique_ptr<PlayAlong> playAlong_;
  std::unique_ptr<MidiInput> input_;
  QTimer* inputTimer_ = nullptr;
  ActivityLight* activityLight_ = nullptr;
  ControlLearning* learning_ = nullptr;
  PlayAlongMenu* playAlongMenu_ = nullptr;
  QAction* sendClock_ = nullptr;
  QShortcut* cancelLearn_ = nullptr;
  std::string outputName_;  // the output device as Select Device names it
};

}  // namespace velk

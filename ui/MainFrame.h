// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one window: the console above, the track list below, the File, MIDI and Help menus, the
// title with its "*" for unsaved changes, and the composition file behind them.
//
// Thread: the user-interface thread.

#include <QMainWindow>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <string>

#include "files/Composition.h"
#include "ui/BrushTable.h"

class QAction;
class QLabel;
class QSplitter;
class QTimer;

namespace velk {

class CConsole;
class LaneRecorder;
class NoteLaneSet;
class CTrackListView;
class MidiOutput;
class PerformanceRecording;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the panes and either loads commandLine (everything after the program name) or starts
  // a new composition with one track.
  CMainFrame(MidiOutput& output, const QString& commandLine, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // True: there are unsaved changes. False: what is shown is what the file holds (saved).
  void SetModified(bool modified);
  bool modified() const { return isWindowModified(); }
  const BrushTable& Brushes() const { return brushes_; }
  CConsole* console() const { return console_; }
  CTrackListView* trackList() const { return trackList_; }
  const QString& currentPath() const { return currentPath_; }

  bool LoadComposition(const QString& path);
  bool SaveComposition(const QString& path);
  bool ReadTrackRecord(int position, const TrackRecord& record);
  bool WriteTrackRecord(int position, TrackRecord* record) const;
  // The composition as the window shows it, as a file would hold it.
  Composition CurrentComposition() const;
  // Shows c, as an undo or redo does: only what differs is set again.
  void Restore(const Composition& c);
  QUndoStack& history() { return undo_; }

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  // File > Record: on, it asks a file name and plays from the start, recording; off, or at the
  // play's end, the recording is written.
  void OnFileRecord(bool on);
  void OnSelectDevice();
  void OnUserGuide();
  void OnAppAbout();

  const QLabel* statusState() const { return statusState_; }
  const QLabel* statusPosition() const { return statusPosition_; }
  const QLabel* statusChord() const { return statusChord_; }
  const QLabel* statusDevice() const { return statusDevice_; }
  const QLabel* statusRecording() const { return statusRecording_; }
  QAction* recordAction() const { return record_; }

  // Where Open and Save As get their file names; tests answer in place of the dialogs.
  using FileChooser = std::function<QString()>;
  void SetFileChoosers(FileChooser open, FileChooser save);
  void SetRecordingChooser(FileChooser record) { chooseRecording_ = std::move(record); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // false: the user cancelled.
  bool AskToSave();
  // Every edit of the composition arrives here: it becomes one step of the undo history.
  void OnEdited();
  // Loading and resetting change the panes without making history.
  void WithoutHistory(const std::function<void()>& change);
  void StartHistory();
  void SetDocumentName(const QString& path);
  // Thirty times a second: the note lanes, the harmony view and the status bar, from the position
  // the device sounds.
  void ShowSounding();
  void ResetComposition();
  void StopPlayback();
  // Once the recorded play has ended: writes the recording, and while it cannot be written, tells
  // why and asks another name.
  void FinishRecording();
  void LoadCommandLine(const QString& commandLine);

  BrushTable brushes_;
  QSplitter* splitter_;
  CConsole* console_;
  CTrackListView* trackList_;
  QString currentPath_;
  MidiOutput& output_;
  std::unique_ptr<NoteLaneSet> lanes_;
  std::unique_ptr<LaneRecorder> recorder_;  // what the transport plays: the tracks, watched
  QTimer* viewTimer_;
  QLabel* statusState_;
  QLabel* statusPosition_;
  QLabel* statusChord_;
  QLabel* statusDevice_;
  QLabel* statusRecording_;
  QAction* record_;
  std::shared_ptr<PerformanceRecording> recording_;  // while File > Record is on
  QString recordingPath_;
  bool toldNoAudio_ = false;
  QUndoStack undo_;
  Composition snapshot_;  // what the last step of the history left
  bool quiet_ = false;
  FileChooser chooseOpen_;
  FileChooser chooseSave_;
  FileChooser chooseRecording_;
};

}  // namespace velk

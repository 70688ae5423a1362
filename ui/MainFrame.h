#pragma once
// The one window: the console above, the track list below, the File, MIDI and Help menus, the
// title with its "*" for unsaved changes, and the composition file behind them.
//
// Thread: the user-interface thread.

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

#include "ui/BrushTable.h"

class QSplitter;

namespace velk {

class CConsole;
class CTrackListView;
class MidiOutput;
struct TrackRecord;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the panes and either loads commandLine (everything after the program name) or starts
  // a new composition with one track.
  CMainFrame(MidiOutput& output, const QString& commandLine, QWidget* parent = nullptr);
  ~CMainFrame() override;

  void SetModified(bool modified);
  bool modified() const { return modified_; }
  const BrushTable& Brushes() const { return brushes_; }
  CConsole* console() const { return console_; }
  CTrackListView* trackList() const { return trackList_; }
  const QString& currentPath() const { return currentPath_; }

  bool LoadComposition(const QString& path);
  bool SaveComposition(const QString& path);
  bool ReadTrackRecord(int position, const TrackRecord& record);
  bool WriteTrackRecord(int position, TrackRecord* record) const;

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OnSelectDevice();
  void OnUserGuide();
  void OnAppAbout();

  // Where Open and Save As get their file names; tests answer in place of the dialogs.
  using FileChooser = std::function<QString()>;
  void SetFileChoosers(FileChooser open, FileChooser save);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // false: the user cancelled.
  bool AskToSave();
  void ResetComposition();
  void StopPlayback();
  void LoadCommandLine(const QString& commandLine);

  BrushTable brushes_;
  QSplitter* splitter_;
  CConsole* console_;
  CTrackListView* trackList_;
  QString currentPath_;
  bool modified_ = false;
  FileChooser chooseOpen_;
  FileChooser chooseSave_;
};

}  // namespace velk

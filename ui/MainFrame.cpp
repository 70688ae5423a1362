// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainFrame.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QLabel>
#include <QSignalBlocker>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QSplitter>

#include "common/MessageService.h"
#include "composition/HarmonyTimeline.h"
#include "composition/LaneRecorder.h"
#include "composition/NoteLaneSet.h"
#include "composition/PerformanceRecording.h"
#include "files/CompositionFile.h"
#include "files/OutputFile.h"
#include "files/ReplaceFile.h"
#include "midi/MidiOutput.h"
#include "transport/Player.h"
#include "ui/AboutDlg.h"
#include "ui/CompositionEdit.h"
#include "ui/ControlTips.h"
#include "ui/FileDialogs.h"
#include "ui/Console.h"
#include "ui/MIDIDevDlg.h"
#include "ui/NoteLaneView.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"
#include "ui/UserGuide.h"
#include "composition/TrackRecordMapping.h"

namespace velk {
namespace {

constexpr int kInitialConsoleHeight = 100;
// Whether MIDI clock goes to external outputs: the user's setting, kept between sessions.
constexpr const char* kSendClockKey = "midi/sendClock";

bool NamesComposition(const std::string& path) {
  return QString::fromStdString(path).endsWith(QStringLiteral(".vel"), Qt::CaseInsensitive);
}

// Why a recording may not be written at path, or "" when it may: a recording replaces whatever
// is there, and the open composition, or any composition, is work a recording must never take
// the place of. A link is judged by the file it points to, which is what would be replaced.
std::string WhyNotRecordTo(const QString& path, const QString& composition) {
  const std::string name = path.toStdString();
  const std::string target = ResolveLink(name);
  if (!composition.isEmpty() && IsSameFile(target, composition.toStdString()))
    return "Can't record to " + name + ": it is the open composition, which the recording would replace.";
  if (NamesComposition(name) || NamesComposition(target))
    return "Can't record to " + name + ": .vel names a composition; a recording is a MIDI file.";
  return std::string();
}


}  // namespace

CMainFrame::CMainFrame(MidiOutput& output, const QString& commandLine, QWidget* parent)
    : QMainWindow(parent), output_(output) {
  SetDocumentName(QString());
  // Disabled text reads at 4.5:1 or better on the panels' and the console's colours.
  QPalette readable = palette();
  for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
    readable.setColor(QPalette::Disabled, role, QColor(0x3c, 0x3c, 0x3c));
  setPalette(readable);
  splitter_ = new QSplitter(Qt::Vertical, this);
  console_ = new CConsole(output, splitter_);
  trackList_ = new CTrackListView(splitter_);
  splitter_->addWidget(console_);
  splitter_->addWidget(trackList_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({kInitialConsoleHeight, 600});
  // Play and Stop are in the console: it can be made small, never hidden.
  splitter_->setCollapsible(0, false);
  splitter_->setCollapsible(1, false);
  setCentralWidget(splitter_);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&New", QKeySequence::New, this, &CMainFrame::OnFileNew);
  file->addAction("&Open", QKeySequence::Open, this, &CMainFrame::OnFileOpen);
  file->addSeparator();
  file->addAction("&Save", QKeySequence::Save, this, &CMainFrame::OnFileSave);
  file->addAction("Save &As", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                  &CMainFrame::OnFileSaveAs);
  file->addSeparator();
  record_ = file->addAction("&Record", QKeySequence(Qt::CTRL | Qt::Key_R), this,
                            &CMainFrame::OnFileRecord);
  record_->setCheckable(true);
  file->addSeparator();
  file->addAction("E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu("&Edit");
  QAction* undo = undo_.createUndoAction(this, "&Undo");
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = undo_.createRedoAction(this, "&Redo");
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo});
  edit->addAction(undo);
  edit->addAction(redo);
  connect(&undo_, &QUndoStack::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });
  // Space plays and stops wherever the focus is, but in a text box, where it types a space.
  auto* playStop = new QShortcut(QKeySequence(Qt::Key_Space), this);
  connect(playStop, &QShortcut::activated, this, [this] {
    CPlayer& player = console_->player();
    if (player.playing())
      player.Stop();
    else
      player.Play(0, 0);
  });
  QMenu* midi = menuBar()->addMenu("&MIDI");
  midi->addAction("Select &Device", this, &CMainFrame::OnSelectDevice);
  QAction* sendClock = midi->addAction("Send &Clock");
  sendClock->setCheckable(true);
  sendClock->setToolTip(QString::fromLatin1(tips::kSendClock));
  sendClock->setChecked(QSettings().value(kSendClockKey, false).toBool());
  output_.SetSendClock(sendClock->isChecked());
  connect(sendClock, &QAction::toggled, this, [this](bool on) {
    QSettings().setValue(kSendClockKey, on);
    output_.SetSendClock(on);
  });
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&VELK doc", this, &CMainFrame::OnUserGuide);
  help->addAction("&About VELK", this, &CMainFrame::OnAppAbout);

  chooseOpen_ = [this] { return ChooseFileToOpen(this, currentPath_); };
  chooseSave_ = [this] { return ChooseFileToSave(this, currentPath_); };
  chooseRecording_ = [this] { return ChooseRecordingFile(this, currentPath_); };

  // The panes reach each other only through what the frame gives them here.
  TrackListLinks listLinks;
  listLinks.brushes = &brushes_;
  listLinks.player = &console_->player();
  listLinks.harmony = &console_->harmony();
  listLinks.setModified = [this](bool) { OnEdited(); };
  listLinks.enableAddTrack = [this](bool enable) { console_->EnableAddTrack(enable); };
  trackList_->Attach(std::move(listLinks));
  lanes_ = std::make_unique<NoteLaneSet>(console_->harmony());
  recorder_ = std::make_unique<LaneRecorder>(*trackList_, console_->player(), *lanes_);
  ConsoleLinks consoleLinks;
  consoleLinks.tracks = recorder_.get();
  consoleLinks.filled = [this] { recorder_->Flush(); };
  consoleLinks.brushes = &brushes_;
  consoleLinks.modified = [this] { OnEdited(); };
  consoleLinks.addTrack = [this] {
    trackList_->AddTrack();
    OnEdited();
  };
  console_->Attach(std::move(consoleLinks));

  statusState_ = new QLabel(this);
  statusPosition_ = new QLabel(this);
  statusChord_ = new QLabel(this);
  statusDevice_ = new QLabel(QStringLiteral("Output: Built-in synthesizer (FluidSynth)"), this);
  statusRecording_ = new QLabel(this);
  for (QLabel* part : {statusState_, statusRecording_, statusPosition_, statusChord_})
    statusBar()->addWidget(part);
  statusBar()->addPermanentWidget(statusDevice_);
  viewTimer_ = new QTimer(this);
  viewTimer_->setInterval(33);  // 30 pictures a second: smooth, and cheap
  connect(viewTimer_, &QTimer::timeout, this, &CMainFrame::ShowSounding);
  viewTimer_->start();
  LoadCommandLine(commandLine);
  ShowSounding();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::SetFileChoosers(FileChooser open, FileChooser save) {
  chooseOpen_ = std::move(open);
  chooseSave_ = std::move(save);
}

void CMainFrame::LoadCommandLine(const QString& commandLine) {
  if (commandLine.isEmpty()) {
    WithoutHistory([&] { trackList_->AddTrack(); });
    currentPath_.clear();
    SetDocumentName(QString());
    StartHistory();
    return;
  }
  QString path = commandLine;
  if (path.startsWith('"')) path.remove(0, 1);
  if (path.endsWith('"')) path.chop(1);
  if (LoadComposition(path)) {
    trackList_->verticalScrollBar()->setValue(0);
    currentPath_ = path;
    SetDocumentName(path);
    StartHistory();
    return;
  }
  ShowMessage("Can't open " + commandLine.toStdString(), kCaption, MessageButtons::Ok,
              MessageIcon::Exclamation, this);
  WithoutHistory([&] { trackList_->AddTrack(); });
  StartHistory();
}

void CMainFrame::SetDocumentName(const QString& path) {
  // The desktop's convention: the file's name, a "*" while it has unsaved changes, the program.
  const QString name = path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
  setWindowTitle(name + QStringLiteral("[*] \u2014 VELK"));
}

void CMainFrame::SetModified(bool modified) {
  if (modified) {
    setWindowModified(true);
    return;
  }
  // Saved or loaded: what is on screen now is what the file holds.
  snapshot_ = CurrentComposition();
  undo_.setClean();
  setWindowModified(false);
}

void CMainFrame::StartHistory() {
  undo_.clear();
  snapshot_ = CurrentComposition();
  setWindowModified(false);
}

void CMainFrame::WithoutHistory(const std::function<void()>& change) {
  const bool was = quiet_;
  quiet_ = true;
  change();
  quiet_ = was;
}

void CMainFrame::StopPlayback() {
  console_->player().Stop();
  FinishRecording();
}

void CMainFrame::OnFileRecord(bool on) {
  if (!on) {
    StopPlayback();
    return;
  }
  QString path = chooseRecording_ ? chooseRecording_() : QString();
  // Refused before playing, so that the user has not performed for nothing.
  for (std::string why; !path.isEmpty() && !(why = WhyNotRecordTo(path, currentPath_)).empty();
       path = chooseRecording_()) {
    ShowMessage(why + "\n\nChoose another name for the recording, or cancel.", kCaption,
                MessageButtons::Ok, MessageIcon::Exclamation, this);
  }
  if (path.isEmpty()) {
    const QSignalBlocker quiet(record_);
    record_->setChecked(false);
    return;
  }
  std::vector<int> channels;
  for (int i = 0; i < trackList_->count(); ++i) channels.push_back(trackList_->panel(i)->channel());
  // Spooled beside the recording: where its file will need the room anyway.
  recording_ = std::make_shared<PerformanceRecording>(std::move(channels),
                                                      FolderOf(ResolveLink(path.toStdString())));
  recordingPath_ = path;
  statusRecording_->setText(QStringLiteral("Recording ") + QFileInfo(path).fileName());
  // From the start, as the Play button does: a play in progress starts again.
  console_->player().Play(0, 0, recording_);
}

void CMainFrame::FinishRecording() {
  if (!recording_) return;
  // Moved out first: the dialogs below let the view timer run, which must not finish it again.
  const std::shared_ptr<PerformanceRecording> recording = std::move(recording_);
  output_.SetTap(nullptr);
  {
    const QSignalBlocker quiet(record_);
    record_->setChecked(false);
  }
  statusRecording_->clear();
  for (QString path = recordingPath_; !path.isEmpty(); path = chooseRecording_()) {
    // Asked again: the composition may have been saved under the recording's name meanwhile.
    std::string problem = WhyNotRecordTo(path, currentPath_);
    if (problem.empty()) problem = recording->Save(path.toStdString());
    if (problem.empty()) return;
    if (recording->lost()) {
      ShowMessage(problem + "\n\nThe recording could not be read back and is lost.", kCaption,
                  MessageButtons::Ok, MessageIcon::Exclamation, this);
      return;
    }
    // The recording is only in its spool: the user may keep it under another name.
    ShowMessage(problem + "\n\nChoose another name to keep the recording, or cancel to discard it.",
                kCaption, MessageButtons::Ok, MessageIcon::Exclamation, this);
    if (!chooseRecording_) return;
  }
}

bool CMainFrame::AskToSave() {
  if (!modified()) return true;
  switch (ShowMessage("Current file has been modified. Save before closing?", kCaption,
                      MessageButtons::YesNoCancel, MessageIcon::None, this)) {
    case MessageAnswer::Yes: OnFileSave(); return true;
    case MessageAnswer::No: return true;
    default: return false;
  }
}

void CMainFrame::ResetComposition() {
  WithoutHistory([&] {
    console_->SetScalesText("");
    trackList_->RemoveAllTracks();
    trackList_->AddTrack();
  });
}

void CMainFrame::OnFileNew() {
  StopPlayback();
  if (!AskToSave()) return;
  currentPath_.clear();
  ResetComposition();
  SetDocumentName(QString());
  StartHistory();
}

void CMainFrame::OnFileOpen() {
  StopPlayback();
  if (!AskToSave()) return;
  const QString path = chooseOpen_ ? chooseOpen_() : QString();
  if (path.isEmpty() || !LoadComposition(path)) return;
  trackList_->verticalScrollBar()->setValue(0);
  currentPath_ = path;
  SetDocumentName(path);
  StartHistory();
}

void CMainFrame::OnFileSave() {
  if (currentPath_.isEmpty()) {
    OnFileSaveAs();
    return;
  }
  if (SaveComposition(currentPath_)) SetModified(false);
}

void CMainFrame::OnFileSaveAs() {
  const QString path = chooseSave_ ? chooseSave_() : QString();
  if (path.isEmpty() || !SaveComposition(path)) return;
  currentPath_ = path;
  SetDocumentName(path);
  SetModified(false);
}

void CMainFrame::OnSelectDevice() {
  const std::vector<std::string> names = MidiOutputDeviceNames();
  CMIDIDevDlg dialog(console_->player(), names, this);
  dialog.exec();
  const size_t shown = static_cast<size_t>(console_->player().device() + 1);
  if (shown < names.size())
    statusDevice_->setText(QStringLiteral("Output: ") + QString::fromStdString(names[shown]));
}

void CMainFrame::ShowSounding() {
  {
    const TracksLock hold = recorder_->Lock();  // the player thread fills and flushes too
    recorder_->Flush();
  }
  // A device opening in the background may have failed since Play; no audio is told once a
  // session, as playing on silently is all there is to do about it.
  if (const int problem = output_.TakeDeviceProblem()) {
    if (problem != kMidiNoAudioOutput || !toldNoAudio_) output_.ErrorBox(problem, "Open");
    if (problem == kMidiNoAudioOutput) {
      toldNoAudio_ = true;
      statusDevice_->setText(QStringLiteral("Output: none (no audio): playing silently"));
    }
  }
  const SoundingPosition at = output_.Sounding();
  const bool playing = console_->player().playing();
  // Stop in the console, Space, or Play starting again all end the recorded play.
  if (recording_ && (!playing || recording_->stopped()))
    FinishRecording();
  else if (recording_)
    recording_->Spool();  // what can no longer change goes to disk as the play goes on
  statusState_->setText(playing ? QStringLiteral("Playing") : QStringLiteral("Stopped"));
  if (!at.playing) return;  // stopped: the last picture stays
  const auto tick = static_cast<int64_t>(at.tick);
  lanes_->SetNow(tick);
  for (int i = 0; i < trackList_->count(); ++i) trackList_->panel(i)->laneView()->Refresh(*lanes_, i, tick);
  console_->ShowSounding(tick);
  const auto tenths = static_cast<int64_t>(at.ms / 100);
  statusPosition_->setText(QStringLiteral("%1:%2.%3 \u00b7 tick %4")
                               .arg(tenths / 600)
                               .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
                               .arg(tenths % 10)
                               .arg(tick));
  const HarmonyTimeline& timeline = console_->harmonyTimeline();
  const HarmonyPosition here = timeline.At(tick);
  const HarmonySegment& now = timeline.segment(here.index);
  QString chord = QStringLiteral("Key ") + QString::fromStdString(now.keyName);
  if (!now.chord.empty()) chord += QStringLiteral(", chord ") + QString::fromStdString(now.chord);
  if (here.next >= 0 && !timeline.segment(here.next).chord.empty())
    chord += QStringLiteral(", next ") + QString::fromStdString(timeline.segment(here.next).chord);
  statusChord_->setText(chord);
}

void CMainFrame::OnUserGuide() { OpenUserGuide(); }

void CMainFrame::OnAppAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  StopPlayback();
  if (AskToSave())
    event->accept();
  else
    event->ignore();
}

bool CMainFrame::LoadComposition(const QString& path) {
  const ReadResult read = LoadCompositionFile(path.toStdString());
  if (!read.ok) {
    ShowMessage(read.message, kCaption, MessageButtons::Ok, MessageIcon::None, this);
    return false;
  }
  WithoutHistory([&] {
    trackList_->RemoveAllTracks();
    console_->SetTempoFromSpeed(read.composition.speed);
    if (read.composition.hasScalesText) console_->SetScalesText(read.composition.scalesText);
    for (size_t i = 0; i < read.composition.tracks.size(); ++i) {
      if (!trackList_->AddTrack()) break;
      ReadTrackRecord(static_cast<int>(i), read.composition.tracks[i]);
    }
  });
  return true;
}

bool CMainFrame::ReadTrackRecord(int position, const TrackRecord& r) {
  if (position < 0 || position >= trackList_->count()) return false;
  // A seed that does not parse says which track it belongs to, as its panel is labelled.
  const MessagePrefix track("Track " + std::to_string(SettingsOf(r).channel) + ": ");
  trackList_->panel(position)->Load(SettingsOf(r), r.seedText);
  return true;
}

bool CMainFrame::WriteTrackRecord(int position, TrackRecord* r) const {
  if (position < 0 || position >= trackList_->count()) return false;
  const CTrackDlg* p = trackList_->panel(position);
  *r = RecordOf(p->settings(), p->SeedText());
  return true;
}

Composition CMainFrame::CurrentComposition() const {
  Composition c;
  c.speed = console_->player().speed();
  c.scalesText = console_->ScalesText();
  c.tracks.resize(static_cast<size_t>(trackList_->count()));
  for (int i = 0; i < trackList_->count(); ++i) WriteTrackRecord(i, &c.tracks[static_cast<size_t>(i)]);
  return c;
}

void CMainFrame::OnEdited() {
  if (quiet_) return;
  Composition now = CurrentComposition();
  if (now == snapshot_) return;
  undo_.push(new CompositionEdit([this](const Composition& c) { Restore(c); }, snapshot_, now));
  snapshot_ = std::move(now);
}

void CMainFrame::Restore(const Composition& c) {
  WithoutHistory([&] {
    const Composition shown = CurrentComposition();
    bool sameTracks = shown.tracks.size() == c.tracks.size();
    for (size_t i = 0; sameTracks && i < c.tracks.size(); ++i)
      sameTracks = shown.tracks[i].channel == c.tracks[i].channel;
    if (!sameTracks) {
      // Tracks come and go only while nothing plays.
      StopPlayback();
      trackList_->RemoveAllTracks();
      for (size_t i = 0; i < c.tracks.size() && trackList_->AddTrack(); ++i)
        ReadTrackRecord(static_cast<int>(i), c.tracks[i]);
    } else {
      for (size_t i = 0; i < c.tracks.size(); ++i)
        if (!(shown.tracks[i] == c.tracks[i])) ReadTrackRecord(static_cast<int>(i), c.tracks[i]);
    }
    if (shown.scalesText != c.scalesText) console_->SetScalesText(c.scalesText);
    if (shown.speed != c.speed) console_->SetTempoFromSpeed(c.speed);
  });
  snapshot_ = CurrentComposition();
}

bool CMainFrame::SaveComposition(const QString& path) {
  const Composition c = CurrentComposition();
  const SaveResult saved = SaveCompositionFile(path.toStdString(), c);
  // A save that fails says so: the work is not on disk.
  if (!saved.ok) ShowMessage(saved.message, kCaption, MessageButtons::Ok, MessageIcon::None, this);
  return saved.ok;
}

}  // namespace velk

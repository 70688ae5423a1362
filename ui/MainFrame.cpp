// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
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
#include "composition/PlayAlong.h"
#include "files/CompositionFile.h"
#include "files/OutputFile.h"
#include "files/ReplaceFile.h"
#include "midi/MidiDevice.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "transport/Player.h"
#include "ui/AboutDlg.h"
#include "ui/ActivityLight.h"
#include "ui/ClockLoop.h"
#include "ui/ControlLearning.h"
#include "ui/ControllerMapDlg.h"
#include "ui/InputDlg.h"
#include "ui/PlayAlongMenu.h"
#include "ui/UserSettings.h"
#include "ui/WindowTransport.h"
#include "ui/ControlTips.h"
#include "ui/FileDialogs.h"
#include "ui/FocusKeys.h"
#include "ui/HarmonyView.h"
#include "ui/KeyboardShortcuts.h"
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
// File > Open Recent: the compositions last opened or saved, newest first.
constexpr const char* kRecentFilesKey = "file/recent";
constexpr int kMaxRecentFiles = 8;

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
  splitter_ = new QSplitter(Qt::Vertical, this);
  console_ = new CConsole(output, model_, splitter_);
  trackList_ = new CTrackListView(model_, splitter_);
  splitter_->addWidget(console_);
  splitter_->addWidget(trackList_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({kInitialConsoleHeight, 600});
  // Play and Stop are in the console: it can be made small, never hidden.
  splitter_->setCollapsible(0, false);
  splitter_->setCollapsible(1, false);
  setCentralWidget(splitter_);

  // Playing along drives the console's own transport, and changes the composition through the
  // model as the controls do.
  transport_ = std::make_unique<WindowTransport>(console_->player());
  playAlong_ = std::make_unique<PlayAlong>(model_, *transport_);
  playAlong_->SetSettings(LoadPlayAlongSettings());
  playAlong_->SetMappingLines(LoadControllerMappings());
  input_ = std::make_unique<MidiInput>([this](const MidiInputMessage& message) { playAlong_->Take(message); });
  LearningLinks learningLinks;
  learningLinks.learn = [this](const ControlTarget& target) { StartLearning(target); };
  learningLinks.forget = [this](const ControlTarget& target) { ForgetMapping(target); };
  learningLinks.mappingName = [this](const ControlTarget& target) { return playAlong_->MappingName(target); };
  learning_ = new ControlLearning(std::move(learningLinks), this);
  cancelLearn_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancelLearn_->setEnabled(false);
  connect(cancelLearn_, &QShortcut::activated, this, &CMainFrame::CancelLearning);

  // "..." marks the commands that ask something before they act.
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&New", QKeySequence::New, this, &CMainFrame::OnFileNew);
  file->addAction("&Open...", QKeySequence::Open, this, &CMainFrame::OnFileOpen);
  recentMenu_ = file->addMenu("Open &Recent");
  connect(recentMenu_, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
  FillRecentMenu();
  file->addSeparator();
  file->addAction("&Save", QKeySequence::Save, this, &CMainFrame::OnFileSave);
  file->addAction("Save &As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                  &CMainFrame::OnFileSaveAs);
  file->addSeparator();
  record_ = file->addAction("Re&cord...", QKeySequence(Qt::CTRL | Qt::Key_R), this,
                            &CMainFrame::OnFileRecord);
  record_->setCheckable(true);
  file->addSeparator();
  file->addAction("E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu("&Edit");
  undo_ = edit->addAction("&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), this, &CMainFrame::OnUndo);
  // Both keys the desktops use; QKeySequence::Redo alone would bind Ctrl+Shift+Z a second time.
  redo_ = edit->addAction("&Redo", this, &CMainFrame::OnRedo);
  redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  // Space plays and stops wherever the focused control has no use for it (ui/FocusKeys.h).
  auto* playStop = new QShortcut(QKeySequence(Qt::Key_Space), this);
  connect(playStop, &QShortcut::activated, this, [this] {
    CPlayer& player = console_->player();
    if (player.playing())
      player.Stop();
    else
      player.Play(0, 0);
  });
  GiveFocusItsKeys();
  QMenu* midi = menuBar()->addMenu("&MIDI");
  midi->addAction("Select &Device...", this, &CMainFrame::OnSelectDevice);
  sendClock_ = midi->addAction("Send &Clock");
  sendClock_->setCheckable(true);
  sendClock_->setToolTip(QString::fromLatin1(tips::kSendClock));
  sendClock_->setChecked(QSettings().value(kSendClockKey, false).toBool());
  UpdateSendClock();
  connect(sendClock_, &QAction::toggled, this, [this](bool on) {
    QSettings().setValue(kSendClockKey, on);
    UpdateSendClock();
  });
  midi->addSeparator();
  midi->addAction("Select &Input...", this, &CMainFrame::OnSelectInput);
  PlayAlongMenuLinks menuLinks;
  menuLinks.changed = [this](const PlayAlongSettings& settings) {
    playAlong_->SetSettings(settings);
    SavePlayAlongSettings(settings);
    UpdateSendClock();
    FollowJackTransport();
  };
  menuLinks.writeHarmony = [this] {
    const std::string why = playAlong_->WritePlayedHarmony();
    if (!why.empty()) ShowMessage(why, kCaption, MessageButtons::Ok, MessageIcon::None, this);
  };
  menuLinks.hasPlayedHarmony = [this] { return playAlong_->hasPlayedHarmony(); };
  playAlongMenu_ = new PlayAlongMenu(midi, playAlong_->settings(), std::move(menuLinks));
  midi->addAction("A&rm Focused Track", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), this,
                  &CMainFrame::ArmFocusedTrack);
  midi->addAction("Controller &Map...", this, &CMainFrame::OnControllerMap);
  midi->addSeparator();
  midi->addAction("&All Notes Off", QKeySequence(Qt::CTRL | Qt::Key_Period), this,
                  &CMainFrame::OnAllNotesOff);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&Keyboard Shortcuts...", this, &CMainFrame::OnKeyboardShortcuts);
  help->addAction("&VELK doc", this, &CMainFrame::OnUserGuide);
  help->addAction("&About VELK...", this, &CMainFrame::OnAppAbout);
  setAcceptDrops(true);

  chooseOpen_ = [this] { return ChooseFileToOpen(this, currentPath_); };
  chooseSave_ = [this] { return ChooseFileToSave(this, currentPath_); };
  chooseRecording_ = [this] { return ChooseRecordingFile(this, currentPath_); };

  // The panes reach each other only through what the frame gives them here.
  TrackListLinks listLinks;
  listLinks.brushes = &brushes_;
  listLinks.player = &console_->player();
  listLinks.enableAddTrack = [this](bool enable) { console_->EnableAddTrack(enable); };
  listLinks.learning = learning_;
  listLinks.armed = [this] { return playAlong_->armed(); };
  listLinks.arm = [this](int track, bool on) { ArmTrack(track, on); };
  trackList_->Attach(std::move(listLinks));
  lanes_ = std::make_unique<NoteLaneSet>(model_.harmony());
  recorder_ = std::make_unique<LaneRecorder>(model_, console_->player(), *lanes_);
  ConsoleLinks consoleLinks;
  consoleLinks.tracks = recorder_.get();
  consoleLinks.filled = [this] { recorder_->Flush(); };
  consoleLinks.brushes = &brushes_;
  consoleLinks.addTrack = [this] { trackList_->AddTrack(); };
  consoleLinks.learning = learning_;
  console_->Attach(std::move(consoleLinks));
  console_->player().SetTakeSeeds(true);
  // A chord played reaches the notes already taken too, as they are handed to the device.
  console_->player().SetLiveChord(&model_.liveChord());
  model_.AddObserver(this);

  statusState_ = new QLabel(this);
  statusPosition_ = new QLabel(this);
  statusChord_ = new QLabel(this);
  statusDevice_ = new QLabel(QStringLiteral("Output: Built-in synthesizer (FluidSynth)"), this);
  statusRecording_ = new QLabel(this);
  // The take's seed, to be copied: velk-render --seed makes the take again.
  statusSeed_ = new QLabel(this);
  statusSeed_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  statusSeed_->setToolTip(QStringLiteral(
      "The seed of this take: velk-render SONG.vel -o TAKE.mid --seed N renders a take played "
      "from the start without edits again."));
  for (QLabel* part : {statusState_, statusRecording_, statusPosition_, statusChord_, statusSeed_})
    statusBar()->addWidget(part);
  activityLight_ = new ActivityLight(this);
  activityLight_->Watch([this] { return input_->activity(); });
  statusBar()->addPermanentWidget(activityLight_);
  statusBar()->addPermanentWidget(statusDevice_);
  // The position changes with every tick: at a fixed size and filling its own background, its
  // new text neither lays the status bar out again nor repaints it.
  statusPosition_->setFixedSize(
      statusPosition_->fontMetrics().horizontalAdvance(QStringLiteral("000:00.0 \u00b7 tick 00000000")),
      statusPosition_->sizeHint().height());
  statusPosition_->setAutoFillBackground(true);
  viewTimer_ = new QTimer(this);
  // 25 pictures a second while playing: the lanes move a pixel or two a picture even at tempo 400,
  // which reads as smooth, and watching costs a sixth less than at 30. Stopped, a tick changes
  // nothing that is shown: it only looks for the end of a play and a device problem.
  viewTimer_->setInterval(40);
  connect(viewTimer_, &QTimer::timeout, this, &CMainFrame::ShowSounding);
  viewTimer_->start();
  // Input is brought in every 10 ms: a knob's move or a chord is seen in well under a frame's time
  // of the player, and a clock's Start starts at once.
  inputTimer_ = new QTimer(this);
  inputTimer_->setInterval(10);
  connect(inputTimer_, &QTimer::timeout, this, &CMainFrame::ApplyInput);
  inputTimer_->start();
  LoadCommandLine(commandLine);
  ShowSounding();
  console_->FocusTempo();
}

CMainFrame::~CMainFrame() {
  // Nothing comes in any more: the input thread calls into playing along, which goes next.
  input_->Close();
  model_.RemoveObserver(this);
  // The player stops before the panes and the tracks it reads go.
  console_->player().Stop();
}

void CMainFrame::SetFileChoosers(FileChooser open, FileChooser save) {
  chooseOpen_ = std::move(open);
  chooseSave_ = std::move(save);
}

void CMainFrame::LoadCommandLine(const QString& commandLine) {
  if (commandLine.isEmpty()) {
    model_.New();
    currentPath_.clear();
    SetDocumentName(QString());
    return;
  }
  QString path = commandLine;
  if (path.startsWith('"')) path.remove(0, 1);
  if (path.endsWith('"')) path.chop(1);
  if (LoadComposition(path)) {
    trackList_->verticalScrollBar()->setValue(0);
    currentPath_ = path;
    SetDocumentName(path);
    AddRecentFile(path);
    return;
  }
  ShowMessage("Can't open " + commandLine.toStdString(), kCaption, MessageButtons::Ok,
              MessageIcon::Exclamation, this);
  model_.New();
}

void CMainFrame::SetDocumentName(const QString& path) {
  // The desktop's convention: the file's name, a "*" while it has unsaved changes, the program.
  const QString name = path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
  setWindowTitle(name + QStringLiteral("[*] \u2014 VELK"));
}

void CMainFrame::SetModified(bool modified) { model_.SetModified(modified); }

void CMainFrame::Tell(const Messages& messages) {
  for (const std::string& message : messages)
    ShowMessage(message, kCaption, MessageButtons::Ok, MessageIcon::None, this);
}

void CMainFrame::OnUndo() { Tell(model_.Undo()); }

void CMainFrame::OnRedo() { Tell(model_.Redo()); }

// Tracks come, go or move only while nothing plays (an undo of such an edit stops the play).
void CMainFrame::TracksWillChange() {
  if (console_->player().playing()) StopPlayback();
}

void CMainFrame::TracksChanged() {
  for (int i = 0; i < model_.TrackCount(); ++i) TrackChanged(i);
  // Mappings and the armed track go by position: the controls now there name them.
  learning_->RefreshTips();
  trackList_->ShowArmed();
}

// The player takes a track's level at each hand-over without waiting for the tracks' lock: told
// here, a change is heard from the next note-on even while another thread holds the tracks.
void CMainFrame::TrackChanged(int i) {
  CPlayer& player = console_->player();
  const bool audition = player.playing() && (player.mode() & CPlayer::PLAY_SOLO);
  player.SetTrackLevel(i, model_.TrackVolume(i), audition ? model_.TrackMutedAlone(i) : model_.TrackMuted(i));
}

void CMainFrame::HistoryChanged() {
  undo_->setEnabled(model_.canUndo());
  redo_->setEnabled(model_.canRedo());
  // "Undo Track 2 Volume": the user sees what the command will take back.
  const auto named = [](const char* command, const std::string& edit) {
    return edit.empty() ? QString::fromLatin1(command)
                        : QString::fromLatin1(command) + QLatin1Char(' ') + QString::fromStdString(edit);
  };
  undo_->setText(named("&Undo", model_.undoName()));
  redo_->setText(named("&Redo", model_.redoName()));
  setWindowModified(model_.modified());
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
  for (int i = 0; i < model_.TrackCount(); ++i) channels.push_back(model_.settings(i).channel);
  // Spooled beside the recording: where its file will need the room anyway.
  recording_ = std::make_shared<PerformanceRecording>(std::move(channels),
                                                      FolderOf(ResolveLink(path.toStdString())));
  recordingPath_ = path;
  playAlong_->SetRecording(recording_);
  statusRecording_->setText(QStringLiteral("Recording ") + QFileInfo(path).fileName());
  // From the start, as the Play button does: a play in progress starts again.
  console_->player().Play(0, 0, recording_);
}

void CMainFrame::FinishRecording() {
  if (!recording_) return;
  // Moved out first: the dialogs below let the view timer run, which must not finish it again.
  const std::shared_ptr<PerformanceRecording> recording = std::move(recording_);
  playAlong_->SetRecording(nullptr);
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

void CMainFrame::OnFileNew() {
  StopPlayback();
  if (!AskToSave()) return;
  currentPath_.clear();
  model_.New();
  SetDocumentName(QString());
}

void CMainFrame::OnFileOpen() {
  StopPlayback();
  if (!AskToSave()) return;
  const QString path = chooseOpen_ ? chooseOpen_() : QString();
  if (!path.isEmpty()) OpenPath(path);
}

bool CMainFrame::OpenPath(const QString& path) {
  StopPlayback();
  if (!AskToSave() || !LoadComposition(path)) return false;
  trackList_->verticalScrollBar()->setValue(0);
  currentPath_ = path;
  SetDocumentName(path);
  AddRecentFile(path);
  return true;
}

QStringList CMainFrame::RecentFiles() const { return QSettings().value(kRecentFilesKey).toStringList(); }

void CMainFrame::AddRecentFile(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  QStringList recent = RecentFiles();
  recent.removeAll(full);
  recent.prepend(full);
  while (recent.size() > kMaxRecentFiles) recent.removeLast();
  QSettings().setValue(kRecentFilesKey, recent);
}

void CMainFrame::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList recent = RecentFiles();
  for (int i = 0; i < recent.size(); ++i) {
    const QString& path = recent[i];
    // "&1 song.vel", the folder in the tooltip: short, and each reachable by its number.
    QAction* open = recentMenu_->addAction(
        QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName().replace('&', "&&")));
    open->setToolTip(path);
    connect(open, &QAction::triggered, this, [this, path] {
      if (OpenPath(path) || QFileInfo::exists(path)) return;
      // Gone since: it leaves the list (the load has said why it could not be read).
      QStringList left = RecentFiles();
      left.removeAll(path);
      QSettings().setValue(kRecentFilesKey, left);
    });
  }
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction(QStringLiteral("&Clear List"), this,
                                          [] { QSettings().remove(kRecentFilesKey); });
  clear->setEnabled(!recent.isEmpty());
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
  AddRecentFile(path);
}

void CMainFrame::OnSelectDevice() {
  const std::vector<std::string> names = MidiOutputDeviceNames();
  CMIDIDevDlg dialog(console_->player(), names, this);
  dialog.exec();
  const size_t shown = static_cast<size_t>(console_->player().device() + 1);
  if (shown < names.size()) {
    statusDevice_->setText(QStringLiteral("Output: ") + QString::fromStdString(names[shown]));
    outputName_ = names[shown];
  }
  UpdateSendClock();
}

void CMainFrame::UpdateSendClock() {
  // Sync and the input are read from the settings the window gave: playing along may not exist yet.
  const bool following = playAlong_ && playAlong_->settings().sync == SyncSource::kMidiClock;
  const bool loop = following && input_ && SameMidiClient(outputName_, input_->connected());
  output_.SetSendClock(sendClock_->isChecked() && !loop);
}

void CMainFrame::FollowJackTransport() {
  if (!inputOpened_ || playAlong_->settings().sync != SyncSource::kJackTransport) return;
  if (!jackTransport_) jackTransport_ = std::make_unique<JackTransportSource>();
  if (!jackTransport_->Open())
    statusBar()->showMessage(QStringLiteral("No JACK server runs: there is no JACK transport to follow."), 8000);
  playAlong_->SetTransportSource(jackTransport_.get());
}

void CMainFrame::OpenInput() {
  inputOpened_ = true;
  FollowJackTransport();
  const std::string problem = input_->Open();
  if (!problem.empty()) ShowMessage(problem, kCaption, MessageButtons::Ok, MessageIcon::Exclamation, this);
  // A source remembered but not there today is said quietly: the keyboard may come later.
  const std::string source = LoadInputSource();
  if (!source.empty()) {
    const std::string why = input_->Connect(source);
    if (!why.empty()) statusBar()->showMessage(QString::fromStdString(why), 10000);
  }
  activityLight_->setToolTip(QStringLiteral("MIDI input: ") +
                             (input_->connected().empty() ? QStringLiteral("VELK input (no source connected by VELK)")
                                                          : QString::fromStdString(input_->connected())));
  UpdateSendClock();
}

void CMainFrame::OnSelectInput() {
  CInputDlg dialog(MidiInputSourceNames(), input_->connected(), this);
  if (dialog.exec() == QDialog::Accepted) ConnectInput(dialog.chosen());
}

void CMainFrame::ConnectInput(const std::string& source) {
  const std::string why = input_->Connect(source);
  if (why.empty())
    SaveInputSource(source);
  else
    ShowMessage(why, kCaption, MessageButtons::Ok, MessageIcon::Exclamation, this);
  activityLight_->setToolTip(QStringLiteral("MIDI input: ") +
                             (input_->connected().empty() ? QStringLiteral("none connected by VELK")
                                                          : QString::fromStdString(input_->connected())));
  UpdateSendClock();
}

void CMainFrame::OnControllerMap() {
  CControllerMapDlg dialog(
      *playAlong_, [this](const ControlTarget& target) { return ControlName(model_, target); },
      [this] { MappingsChanged(); }, this);
  dialog.exec();
}

void CMainFrame::ApplyInput() {
  const double now = SteadyNowMs();
  const PlayAlong::Applied applied = playAlong_->Apply(now);
  activityLight_->Poll(now);
  if (applied.learned) {
    cancelLearn_->setEnabled(false);
    statusBar()->clearMessage();
    MappingsChanged();
  }
  TellInput(applied.messages);
  if (applied.captured) trackList_->ShowArmed();
  if (applied.chordChanged)
    console_->harmonyView()->SetPlayedChord(QString::fromStdString(playAlong_->playedChordName()));
  // A source that went away is told once, and VELK plays on.
  std::string problem;
  if (input_->TakeProblem(&problem)) {
    QTimer::singleShot(0, this, [this, problem] {
      ShowMessage(problem, kCaption, MessageButtons::Ok, MessageIcon::Exclamation, this);
    });
  }
}

void CMainFrame::TellInput(const Messages& messages) {
  if (messages.empty()) return;
  QStringList lines;
  for (const std::string& message : messages) lines << QString::fromStdString(message);
  statusBar()->showMessage(lines.join(QStringLiteral("  ")), 8000);
}

void CMainFrame::ArmTrack(int track, bool on) {
  if (on)
    TellInput(playAlong_->Arm(track));
  else if (playAlong_->armed() == track)
    TellInput(playAlong_->Arm(-1));
  trackList_->ShowArmed();
}

void CMainFrame::ArmFocusedTrack() {
  const QWidget* focus = QApplication::focusWidget();
  for (int i = 0; i < trackList_->count(); ++i) {
    if (focus && trackList_->panel(i)->isAncestorOf(focus)) {
      ArmTrack(i, playAlong_->armed() != i);
      return;
    }
  }
  statusBar()->showMessage(QStringLiteral("Click in a track's panel to arm it, then play."), 5000);
}

void CMainFrame::StartLearning(const ControlTarget& target) {
  playAlong_->Learn(target);
  cancelLearn_->setEnabled(true);
  statusBar()->showMessage(QStringLiteral("Move a knob or press a key for ") + ControlName(model_, target) +
                           QStringLiteral("... (Esc cancels)"));
}

void CMainFrame::CancelLearning() {
  playAlong_->CancelLearn();
  cancelLearn_->setEnabled(false);
  statusBar()->clearMessage();
}

void CMainFrame::ForgetMapping(const ControlTarget& target) {
  playAlong_->Forget(target);
  MappingsChanged();
}

void CMainFrame::MappingsChanged() {
  SaveControllerMappings(playAlong_->MappingLines());
  learning_->RefreshTips();
}

void CMainFrame::OnAllNotesOff() { console_->player().AllNotesOff(); }

void CMainFrame::OnKeyboardShortcuts() { ShowKeyboardShortcuts(this, ShortcutRows(*menuBar())); }

void CMainFrame::TellDeviceProblem(int problem) {
  // Told from an event of its own: the box waits for the user, the view timer does not.
  QTimer::singleShot(0, this, [this, problem] { output_.ErrorBox(problem, "Open"); });
}

void CMainFrame::ShowSounding() {
  // A label's text is set only when it changes: setting it lays out and repaints the status bar.
  auto show = [](QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
  };
  {
    const TracksLock hold = recorder_->Lock();  // the player thread fills and flushes too
    recorder_->Flush();
  }
  // A device opening in the background may have failed since Play; no audio is told once a
  // session, as playing on silently is all there is to do about it.
  if (const int problem = output_.TakeDeviceProblem()) {
    if (problem != kMidiNoAudioOutput || !toldNoAudio_) TellDeviceProblem(problem);
    if (problem == kMidiNoAudioOutput) {
      toldNoAudio_ = true;
      show(statusDevice_, QStringLiteral("Output: none (no audio): playing silently"));
    }
    if (problem == kMidiDeviceGone)  // the chosen device's name no longer holds
      show(statusDevice_, QStringLiteral("Output: ") + QString::fromStdString(output_.DeviceName()));
  }
  const SoundingPosition at = output_.Sounding();
  const bool playing = console_->player().playing();
  // Stop in the console, Space, or Play starting again all end the recorded play.
  if (recording_ && (!playing || recording_->stopped()))
    FinishRecording();
  else if (recording_)
    recording_->Spool();  // what can no longer change goes to disk as the play goes on
  show(statusState_, playing ? QStringLiteral("Playing") : QStringLiteral("Stopped"));
  if (const std::optional<uint32_t> seed = console_->player().takeSeed())
    show(statusSeed_, QStringLiteral("Seed %1").arg(*seed));
  if (!at.playing) return;  // stopped: the last picture stays
  const auto tick = static_cast<int64_t>(at.tick);
  lanes_->SetNow(tick);
  // Each lane repaints only what moved: mostly the strip the new tick uncovers.
  for (int i = 0; i < trackList_->count(); ++i) trackList_->panel(i)->laneView()->Refresh(*lanes_, i, tick);
  console_->ShowSounding(tick);
  // The position at each tenth of a second, with the tick sounding then: as often as it can be
  // read, and no repaint for every tick of a fast tempo.
  const auto tenths = static_cast<int64_t>(at.ms / 100);
  if (tenths != shownTenths_) {
    shownTenths_ = tenths;
    show(statusPosition_, QStringLiteral("%1:%2.%3 \u00b7 tick %4")
                              .arg(tenths / 600)
                              .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
                              .arg(tenths % 10)
                              .arg(tick));
  }
  const HarmonyTimeline& timeline = console_->harmonyTimeline();
  const HarmonyPosition here = timeline.At(tick);
  const HarmonySegment& now = timeline.segment(here.index);
  QString chord = QStringLiteral("Key ") + QString::fromStdString(now.keyName);
  if (!now.chord.empty()) chord += QStringLiteral(", chord ") + QString::fromStdString(now.chord);
  if (here.next >= 0 && !timeline.segment(here.next).chord.empty())
    chord += QStringLiteral(", next ") + QString::fromStdString(timeline.segment(here.next).chord);
  show(statusChord_, chord);
}

void CMainFrame::OnUserGuide() { OpenUserGuide(); }

void CMainFrame::OnAppAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls[0].isLocalFile() &&
      urls[0].toLocalFile().endsWith(QStringLiteral(".vel"), Qt::CaseInsensitive))
    event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls[0].isLocalFile()) return;
  event->acceptProposedAction();
  // Opened once the drop is over: the save prompt must not hold the other program's drag.
  const QString path = urls[0].toLocalFile();
  QTimer::singleShot(0, this, [this, path] { OpenPath(path); });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  StopPlayback();
  if (AskToSave())
    event->accept();
  else
    event->ignore();
}

bool CMainFrame::LoadComposition(const QString& path) {
  const CompositionModel::LoadResult loaded = model_.Load(path.toStdString());
  Tell(loaded.messages);
  return loaded.read;
}

bool CMainFrame::SaveComposition(const QString& path) {
  // A save that fails says so: the work is not on disk.
  const std::string problem = model_.Save(path.toStdString());
  if (!problem.empty()) ShowMessage(problem, kCaption, MessageButtons::Ok, MessageIcon::None, this);
  return problem.empty();
}

}  // namespace velk

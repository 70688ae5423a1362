#include "ui/MainFrame.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>

#include "common/MessageService.h"
#include "files/CompositionFile.h"
#include "playback/MidiOutput.h"
#include "ui/AboutDlg.h"
#include "ui/Console.h"
#include "ui/MIDIDevDlg.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"
#include "ui/UserGuide.h"
#include "ui/rules/SliderScales.h"

namespace velk {
namespace {

constexpr const char* kFileFilter = "Velk files (*.vel)";
constexpr int kInitialConsoleHeight = 100;

// A record keeps the nine parameter sliders in the panel's order (Vol, H, R, PC .. VR).
constexpr int kRecordSliders = 9;

}  // namespace

CMainFrame::CMainFrame(MidiOutput& output, const QString& commandLine, QWidget* parent)
    : QMainWindow(parent) {
  setWindowTitle("New");
  splitter_ = new QSplitter(Qt::Vertical, this);
  console_ = new CConsole(output, splitter_);
  trackList_ = new CTrackListView(splitter_);
  splitter_->addWidget(console_);
  splitter_->addWidget(trackList_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({kInitialConsoleHeight, 600});
  setCentralWidget(splitter_);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&New", QKeySequence::New, this, &CMainFrame::OnFileNew);
  file->addAction("&Open", QKeySequence::Open, this, &CMainFrame::OnFileOpen);
  file->addSeparator();
  file->addAction("&Save", QKeySequence::Save, this, &CMainFrame::OnFileSave);
  file->addAction("Save &As", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                  &CMainFrame::OnFileSaveAs);
  file->addSeparator();
  file->addAction("E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close);
  menuBar()->addMenu("&MIDI")->addAction("Select &Device", this, &CMainFrame::OnSelectDevice);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&VELK doc", this, &CMainFrame::OnUserGuide);
  help->addAction("&About VELK", this, &CMainFrame::OnAppAbout);

  chooseOpen_ = [this] {
    return QFileDialog::getOpenFileName(this, "Open", QString(), kFileFilter);
  };
  chooseSave_ = [this] {
    QFileDialog dialog(this, "Save As", currentPath_, kFileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("vel");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };

  trackList_->SetFrame(this);
  console_->AttachFrame(this);
  LoadCommandLine(commandLine);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::SetFileChoosers(FileChooser open, FileChooser save) {
  chooseOpen_ = std::move(open);
  chooseSave_ = std::move(save);
}

void CMainFrame::LoadCommandLine(const QString& commandLine) {
  if (commandLine.isEmpty()) {
    trackList_->AddTrack();
    currentPath_.clear();
    setWindowTitle("New");
    SetModified(false);
    return;
  }
  QString path = commandLine;
  if (path.startsWith('"')) path.remove(0, 1);
  if (path.endsWith('"')) path.chop(1);
  if (LoadComposition(path)) {
    trackList_->verticalScrollBar()->setValue(0);
    currentPath_ = path;
    setWindowTitle(path);
    SetModified(false);
    return;
  }
  ShowMessage("Can't open " + commandLine.toStdString(), kCaption, MessageButtons::Ok,
              MessageIcon::Exclamation, this);
  trackList_->AddTrack();
  SetModified(false);
}

void CMainFrame::SetModified(bool modified) {
  modified_ = modified;
  QString title = windowTitle();
  if (modified && !title.endsWith('*'))
    setWindowTitle(title + '*');
  else if (!modified && title.endsWith('*'))
    setWindowTitle(title.chopped(1));
}

void CMainFrame::StopPlayback() { console_->player().Stop(); }

bool CMainFrame::AskToSave() {
  if (!modified_) return true;
  switch (ShowMessage("Current file has been modified. Save before closing?", kCaption,
                      MessageButtons::YesNoCancel, MessageIcon::None, this)) {
    case MessageAnswer::Yes: OnFileSave(); return true;
    case MessageAnswer::No: return true;
    default: return false;
  }
}

void CMainFrame::ResetComposition() {
  console_->SetScalesText("");
  trackList_->RemoveAllTracks();
  trackList_->AddTrack();
}

void CMainFrame::OnFileNew() {
  StopPlayback();
  if (!AskToSave()) return;
  currentPath_.clear();
  ResetComposition();
  setWindowTitle("New");
  SetModified(false);
}

void CMainFrame::OnFileOpen() {
  StopPlayback();
  if (!AskToSave()) return;
  const QString path = chooseOpen_ ? chooseOpen_() : QString();
  if (path.isEmpty() || !LoadComposition(path)) return;
  trackList_->verticalScrollBar()->setValue(0);
  currentPath_ = path;
  setWindowTitle(QFileInfo(path).fileName());
  SetModified(false);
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
  setWindowTitle(QFileInfo(path).fileName());
  SetModified(false);
}

void CMainFrame::OnSelectDevice() {
  CMIDIDevDlg dialog(console_->player(), MidiOutputDeviceNames(), this);
  dialog.exec();
}

void CMainFrame::OnUserGuide() { OpenUserGuide(VELK_INSTALLED_GUIDE); }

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
  trackList_->RemoveAllTracks();
  console_->SetTempoFromSpeed(read.composition.speed);
  if (read.composition.hasScalesText) console_->SetScalesText(read.composition.scalesText);
  for (size_t i = 0; i < read.composition.tracks.size(); ++i) {
    if (!trackList_->AddTrack()) break;
    ReadTrackRecord(static_cast<int>(i), read.composition.tracks[i]);
  }
  return true;
}

bool CMainFrame::ReadTrackRecord(int position, const TrackRecord& r) {
  if (position < 0 || position >= trackList_->count()) return false;
  CTrackDlg* p = trackList_->panel(position);
  // In the file's order; the channel goes first, as the program change is sent on it. Fields an
  // older file lacks hold a new panel's defaults, so setting them changes nothing.
  p->SetChannel(r.channel);
  p->SetProgram(r.program);
  p->SetOption(CTrackDlg::kMute, r.mute);
  p->SetOption(CTrackDlg::kAuto, r.autoNormalize);
  p->SetOption(CTrackDlg::kBarBound, r.barBound);
  p->SetOption(CTrackDlg::kSeedLoop, r.seedLoop);
  p->SetOption(CTrackDlg::kRawFeedback, r.rawFeedback);
  p->SetRange(r.firstRange, r.secondRange);
  for (int k = 0; k < kRecordSliders; ++k) p->SetSliderPosition(k, r.sliders[static_cast<size_t>(k)]);
  p->SetSeedText(r.seedText);
  for (int j = 0; j < 16; ++j)
    p->SetSliderPosition(WeightSlider(j), 100 - r.weights[static_cast<size_t>(j)]);
  return true;
}

bool CMainFrame::WriteTrackRecord(int position, TrackRecord* r) const {
  if (position < 0 || position >= trackList_->count()) return false;
  const CTrackDlg* p = trackList_->panel(position);
  const TrackSettings& s = p->settings();
  r->channel = s.channel;
  r->program = s.program;
  r->volumeCopy = s.volume();
  r->mute = s.mute;
  r->autoNormalize = s.autoNormalize;
  r->barBound = s.barBound;
  r->seedLoop = s.seedLoop;
  r->rawFeedback = s.rawFeedback;
  r->firstRange = s.firstRange;
  r->secondRange = s.secondRange;
  for (int k = 0; k < kRecordSliders; ++k)
    r->sliders[static_cast<size_t>(k)] = s.sliders[static_cast<size_t>(k)];
  r->seedText = p->SeedText();
  for (int j = 0; j < 16; ++j)
    r->weights[static_cast<size_t>(j)] = WeightValue(s.sliders[static_cast<size_t>(WeightSlider(j))]);
  return true;
}

bool CMainFrame::SaveComposition(const QString& path) {
  Composition c;
  c.speed = console_->player().speed();
  c.scalesText = console_->ScalesText();
  c.tracks.resize(static_cast<size_t>(trackList_->count()));
  for (int i = 0; i < trackList_->count(); ++i) WriteTrackRecord(i, &c.tracks[static_cast<size_t>(i)]);
  const SaveResult saved = SaveCompositionFile(path.toStdString(), c);
  // A save that fails says so: the work is not on disk.
  if (!saved.ok) ShowMessage(saved.message, kCaption, MessageButtons::Ok, MessageIcon::None, this);
  return saved.ok;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a user drives it: start-up, the title and its marker, the save prompt, New,
// Open, the command line, save and load, the track list, the tempo and the scales editor, and
// File > Record.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

#include "common/MessageService.h"
#include "files/CompositionFile.h"
#include "files/MidiFile.h"
#include "transport/Player.h"
#include "tests/support/RecordingDevice.h"
#include "ui/Console.h"
#include "ui/MainFrame.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"
#include "tests/ui/NamedControls.h"

using namespace velk;

// Plays nothing, but tells a tap what a play of one note would give the device.
class TappedOutput : public NullMidiOutput {
 public:
  // The frame sets and clears the tap; the tests read tapped() to learn whether one is still
  // attached, and expect it to be null again once a recording ends, is refused or is cancelled.
  void SetTap(std::shared_ptr<MidiTap> tap) override { tap_ = std::move(tap); }
  // Each event goes to the tap at time 0 while a tap is set, and success is reported with or
  // without one.
  int SendEvent(int status, int data1, int data2) override {
    if (tap_) tap_->Message(0, uint8_t(status), uint8_t(data1), uint8_t(data2));
    return kMidiOk;
  }
  // Tells the tap of a start at 20 and one note-on, pitch 60 at velocity 90 on channel 0, at 20,
  // which recordWritesThePerformanceAtStop finds again as the file's third event.
  int Play() override {
    playing_ = true;
    if (tap_) {
      tap_->Started(20, 100);
      tap_->Message(20, StatusOf(kNoteOn, 0), 60, 90);
    }
    return kMidiOk;
  }
  // The note-off and Stopped go to the tap only after a Play, so a Stop with no Play adds nothing
  // to a recording. The note ends at 420, 400 after its start at 20, which is the 400 in the
  // expected end tick.
  int Stop() override {
    if (tap_ && playing_) {
      tap_->Message(420, StatusOf(kNoteOff, 0), 60, 0);
      tap_->Stopped(420);
    }
    playing_ = false;
    return kMidiOk;
  }
  bool tapped() const { return tap_ != nullptr; }

 private:
  std::shared_ptr<MidiTap> tap_;
  // Set by Play and cleared by every Stop, so a second Stop in a row sends nothing.
  bool playing_ = false;
};

class FrameTest : public QObject {
  Q_OBJECT

  TappedOutput output_;
  // Made afresh in init and dropped in cleanup, so each slot sees only its own messages; slots
  // that open several frames also Clear() it themselves.
  std::unique_ptr<MessageRecorder> messages_;
  // Lives as long as the one test object, so files written by an earlier slot, such as take.mid,
  // are still there in later ones.
  QTemporaryDir dir_;

  // Every frame shares output_. With a zero restart pause, Play and Stop take effect at once, and
  // each chooser returns an empty string, which the frame treats as cancelled.
  std::unique_ptr<CMainFrame> Frame(const QString& commandLine = QString()) {
    auto frame = std::make_unique<CMainFrame>(output_, commandLine);
    frame->console()->player().SetRestartPause(std::chrono::milliseconds(0));
    // No dialogs in tests: Open and Save As are answered by the test, cancelled by default.
    frame->SetFileChoosers([] { return QString(); }, [] { return QString(); });
    frame->SetRecordingChooser([] { return QString(); });
    return frame;
  }
  QString Path(const char* name) const { return dir_.filePath(name); }
  // An unreadable or missing file gives an empty array, so the comparisons below cannot tell it
  // from an empty file.
  static QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QString TempoBox(CMainFrame& f) const {
    return Named<QLineEdit>(f.console(), "Tempo value")->text();
  }
  QScrollBar* TempoBar(CMainFrame& f) const { return Named<QScrollBar>(f.console(), "Tempo bar"); }
  // A console button, or a track panel's.
  QPushButton* Button(QWidget* parent, const char* id) const {
    if (auto* button = Named<QPushButton>(parent, id)) return button;
    return OnTrack<QPushButton>(parent, id);
  }
  // A composition on disk with two tracks and a harmony.
  QString SavedSong() {
    Composition c;
    // Speed 100 shows as tempo 15000 / 100 = 150, the value commandLineOpensQuotedPaths expects.
    c.speed = 100;
    c.scalesText = "&G G*16 C D7";
    TrackRecord a, b;
    a.channel = 3;
    a.program = 40;
    a.seedText = "5G4 B D";
    b.channel = 9;
    b.seedText = "3G8";
    c.tracks = {a, b};
    // The space in the name means a command line must quote the path.
    const QString path = Path("song two.vel");
    SaveCompositionFile(path.toStdString(), c);
    return path;
  }

 private slots:
  void init() { messages_ = std::make_unique<MessageRecorder>(); }
  void cleanup() { messages_.reset(); }

  // Record asks a name and plays; Stop writes the file; a name that cannot be written is told and
  // another asked, the recording kept meanwhile; cancelling the first name records nothing.
  void recordWritesThePerformanceAtStop() {
    auto f = Frame();
    QAction* record = f->recordAction();
    QCOMPARE(record->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // An empty name cancels: nothing plays, nothing is checked and no tap is attached.
    f->SetRecordingChooser([] { return QString(); });
    record->trigger();
    QVERIFY(!record->isChecked());
    QVERIFY(!f->console()->player().playing());
    QVERIFY(!output_.tapped());

    // A plain file named "plain" makes "plain/take.mid" fail with "Not a directory" when it is
    // written at Stop.
    QFile(Path("plain")).open(QIODevice::WriteOnly);  // a file where a folder should be
    QStringList names = {Path("plain/take.mid"), Path("take.mid")};
    // Each call takes one name, so an empty list afterwards shows the chooser was asked exactly
    // twice: once at Record and once after the failed write.
    f->SetRecordingChooser([&] { return names.takeFirst(); });
    record->trigger();
    QVERIFY(record->isChecked());
    QVERIFY(f->console()->player().playing());
    QCOMPARE(f->statusRecording()->text(), QString("Recording take.mid"));
    Button(f->console(), "Stop")->click();  // Stop
    QTRY_VERIFY(!record->isChecked());
    // The one message is the failed write; the second name is then written without complaint.
    QCOMPARE(messages_->texts().size(), size_t{1});
    QVERIFY(QString::fromStdString(messages_->texts()[0])
                .startsWith("Can't write " + Path("plain/take.mid") + ": Not a directory"));
    QVERIFY(names.isEmpty());
    QVERIFY(f->statusRecording()->text().isEmpty());
    QVERIFY(!output_.tapped());
    MidiFile file;
    std::string problem;
    // On failure the loader fills problem, which becomes the test's failure text.
    QVERIFY2(LoadMidiFile(Path("take.mid").toStdString(), &file, &problem), problem.c_str());
    QCOMPARE(file.tracks.size(), size_t{2});
    const auto& events = file.tracks[1].events;
    QCOMPARE(events.size(), size_t{4});  // name, program change, the note's start and end
    // The program change carries program 0, since the frame starts with one new track.
    QCOMPARE(events[1].bytes, (std::vector<uint8_t>{StatusOf(kProgramChange, 0), 0}));
    QCOMPARE(events[2].bytes, (std::vector<uint8_t>{StatusOf(kNoteOn, 0), 60, 90}));
    QCOMPARE(events[3].tick, uint64_t{400 * kMidiTicksPerVelkTick / 100});
    // Playing again records nothing.
    Button(f->console(), "Play")->click();
    QVERIFY(!output_.tapped());
  }

  // A recording replaces what is at its name: never the open composition, by whatever name it is
  // reached, nor any composition. Refused as the name is chosen, before anything plays, and again
  // at Stop for a composition saved under the recording's name meanwhile.
  void recordRefusesACompositionAsItsTarget() {
    const QString song = SavedSong();
    const QByteArray songBytes = Bytes(song);
    QVERIFY(!songBytes.isEmpty());
    // A symbolic link and, on the next line, a hard link reach the same file by other names; all
    // three must be refused as the open composition.
    QFile::link(song, Path("link.mid"));
    // POSIX link returns 0 when the hard link is made.
    QVERIFY(::link(QFile::encodeName(song).constData(), QFile::encodeName(Path("hard.mid")).constData()) == 0);
    // An upper-case extension still names a composition, and new.vel is refused for its extension
    // alone, although no such file exists.
    QFile other(Path("other.VEL"));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write("another composition") > 0);
    other.close();
    const struct {
      QString name;
      QString reason;
    } cases[] = {
        {song, "it is the open composition"},
        {Path("link.mid"), "it is the open composition"},
        {Path("hard.mid"), "it is the open composition"},
        {Path("other.VEL"), ".vel names a composition"},
        {Path("new.vel"), ".vel names a composition"},
    };
    // Each case opens the song in a fresh frame, offers the refused name, then cancels at the
    // second asking.
    for (const auto& c : cases) {
      auto f = Frame(song);
      messages_->Clear();
      QStringList names = {c.name, QString()};
      f->SetRecordingChooser([&] { return names.takeFirst(); });
      f->recordAction()->trigger();
      QVERIFY2(names.isEmpty(), qPrintable(c.name));  // asked again, then cancelled
      QVERIFY(!f->recordAction()->isChecked());
      QVERIFY(!f->console()->player().playing());
      QVERIFY(!output_.tapped());
      QCOMPARE(messages_->texts().size(), size_t{1});
      const QString told = QString::fromStdString(messages_->texts()[0]);
      QVERIFY2(told.startsWith("Can't record to " + c.name + ": " + c.reason), qPrintable(told));
      // Whatever the refusal, nothing was written over the song, the other composition or new.vel.
      QCOMPARE(Bytes(song), songBytes);
      QCOMPARE(Bytes(Path("other.VEL")), QByteArray("another composition"));
      QVERIFY(!QFile::exists(Path("new.vel")));
    }

    // Refused, then another name: the play is recorded there.
    auto f = Frame(song);
    messages_->Clear();
    // The song is refused, then take.mid is accepted and the recording starts.
    QStringList names = {song, Path("take.mid")};
    f->SetRecordingChooser([&] { return names.takeFirst(); });
    f->recordAction()->trigger();
    QVERIFY(f->recordAction()->isChecked());
    // Saved under the recording's name while it plays: at Stop that is the open composition.
    f->SetFileChoosers([] { return QString(); }, [&] { return Path("take.mid"); });
    f->OnFileSaveAs();
    const QByteArray saved = Bytes(Path("take.mid"));
    messages_->Clear();
    // The name offered when Stop asks again after refusing take.mid.
    names = {Path("kept.mid")};
    Button(f->console(), "Stop")->click();  // Stop
    QTRY_VERIFY(!f->recordAction()->isChecked());
    QCOMPARE(messages_->texts().size(), size_t{1});
    QVERIFY(QString::fromStdString(messages_->texts()[0])
                .startsWith("Can't record to " + Path("take.mid") + ": it is the open composition"));
    // The composition saved as take.mid is untouched and still loads; the recording went to
    // kept.mid instead.
    QCOMPARE(Bytes(Path("take.mid")), saved);
    QVERIFY(LoadCompositionFile(Path("take.mid").toStdString()).ok);
    MidiFile file;
    std::string problem;
    QVERIFY2(LoadMidiFile(Path("kept.mid").toStdString(), &file, &problem), problem.c_str());
    QCOMPARE(Bytes(song), songBytes);
  }

  void startsWithOneNewTrack() {
    auto f = Frame();
    QCOMPARE(f->windowTitle(), QString("Untitled[*] \u2014 VELK"));
    QVERIFY(!f->modified());
    QCOMPARE(f->trackList()->count(), 1);
    QCOMPARE(f->trackList()->panel(0)->channel(), 0);
    // Tempo and speed are tied as tempo = 15000 / speed in whole numbers: speed 166 gives 90.
    QCOMPARE(TempoBox(*f), QString("90"));
    QCOMPARE(TempoBar(*f)->value(), 90);
    QCOMPARE(f->console()->player().speed(), 166);
    // With no scales text edited yet there is nothing to prepare.
    QVERIFY(!Button(f->console(), "Prepare scales and chords")->isEnabled());
    QVERIFY(Button(f->console(), "Add Track")->isEnabled());
    QVERIFY(messages_->messages().empty());
  }

  // "name.vel* — VELK": the desktop draws the "*" where the title holds "[*]".
  void titleMarksUnsavedChanges() {
    auto f = Frame();
    // Setting the same state twice must neither fail nor touch the title, which keeps its "[*]"
    // placeholder while the window's modified flag decides whether the star shows.
    f->SetModified(true);
    f->SetModified(true);
    QVERIFY(f->isWindowModified());
    QCOMPARE(f->windowTitle(), QString("Untitled[*] \u2014 VELK"));
    f->SetModified(false);
    QVERIFY(!f->isWindowModified());
    f->SetModified(false);
    QVERIFY(!f->modified());
  }

  void savePromptAnswers() {
    auto f = Frame();
    f->trackList()->AddTrack();
    f->SetModified(true);
    // Cancel: nothing changes.
    messages_->QueueAnswer(MessageAnswer::Cancel);
    f->OnFileNew();
    QCOMPARE(f->trackList()->count(), 2);
    QCOMPARE(messages_->texts(),
             std::vector<std::string>{"Current file has been modified. Save before closing?"});
    QCOMPARE(messages_->messages()[0].buttons, MessageButtons::YesNoCancel);
    // Yes without a file: Save As, here cancelled; New goes on all the same.
    bool asked = false;
    // Yes on an untitled composition asks the Save As chooser; it is cancelled, and New still goes
    // on.
    f->SetFileChoosers([] { return QString(); }, [&] { asked = true; return QString(); });
    messages_->QueueAnswer(MessageAnswer::Yes);
    f->OnFileNew();
    QVERIFY(asked);
    QCOMPARE(f->trackList()->count(), 1);
    QCOMPARE(f->windowTitle(), QString("Untitled[*] \u2014 VELK"));
    // No: go on without saving.
    f->trackList()->AddTrack();
    f->SetModified(true);
    messages_->QueueAnswer(MessageAnswer::No);
    f->OnFileNew();
    QCOMPARE(f->trackList()->count(), 1);
  }

  void newKeepsTheTempo() {
    auto f = Frame();
    f->console()->SetTempoFromSpeed(50);
    f->OnFileNew();
    // Speed 50 is tempo 15000 / 50 = 300; New keeps the speed and leaves no path.
    QCOMPARE(TempoBox(*f), QString("300"));
    QCOMPARE(f->console()->player().speed(), 50);
    QVERIFY(f->currentPath().isEmpty());
  }

  void commandLineOpensQuotedPaths() {
    const QString path = SavedSong();
    // Surrounding quotes are stripped, so a path with a space opens.
    auto f = Frame('"' + path + '"');
    QCOMPARE(f->windowTitle(), QString("song two.vel[*] \u2014 VELK"));
    QCOMPARE(f->currentPath(), path);
    QVERIFY(!f->modified());
    QCOMPARE(f->trackList()->count(), 2);
    QCOMPARE(f->trackList()->panel(1)->channel(), 9);
    QCOMPARE(TempoBox(*f), QString("150"));
    QVERIFY(messages_->messages().empty());
  }

  void commandLineWithAMissingFile() {
    const QString missing = '"' + Path("missing.vel") + '"';
    auto f = Frame(missing);
    QCOMPARE(messages_->texts(),
             (std::vector<std::string>{"Can't open file", "Can't open " + missing.toStdString()}));
    QCOMPARE(messages_->messages()[1].icon, MessageIcon::Exclamation);
    QCOMPARE(f->trackList()->count(), 1);
    QVERIFY(f->currentPath().isEmpty());
    QVERIFY(!f->modified());
  }

  void openShowsTheFileName() {
    const QString path = SavedSong();
    auto f = Frame();
    f->SetFileChoosers([&] { return path; }, [] { return QString(); });
    f->OnFileOpen();
    QCOMPARE(f->windowTitle(), QString("song two.vel[*] \u2014 VELK"));
    QCOMPARE(f->trackList()->count(), 2);
    // A file that is no composition: its message, and everything stays.
    const QString bad = Path("bad.vel");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A file that is not a composition, which the frame rejects with its own message while the
    // open song stays.
    file.write("VELK and more");
    file.close();
    f->SetFileChoosers([&] { return bad; }, [] { return QString(); });
    f->OnFileOpen();
    QCOMPARE(messages_->texts(), std::vector<std::string>{"This ain't no Velk file"});
    QCOMPARE(f->windowTitle(), QString("song two.vel[*] \u2014 VELK"));
    QCOMPARE(f->trackList()->count(), 2);
  }

  void saveThenLoadGivesBackEveryControl() {
    auto f = Frame();
    f->trackList()->AddTrack();
    CTrackDlg* p = f->trackList()->panel(1);
    p->SetChannel(12);
    p->SetProgram(73);
    p->SetOption(TrackOption::Mute, true);
    p->SetOption(TrackOption::BarBound, true);
    p->SetOption(TrackOption::RawFeedback, false);
    p->SetOption(TrackOption::AutoNormalize, true);
    p->SetRange(90, 20);
    // Varied positions from 0 to 100: k = 3 gives 111 % 101 = 10.
    for (int k = 0; k < 25; ++k) p->SetSliderPosition(k, (k * 37) % 101);
    p->SetSeedText("5C8 E G\n6C16");
    f->console()->SetScalesText("&Am Am*32 E7");
    f->console()->SetTempoFromSpeed(75);
    const QString path = Path("round.vel");
    f->SetFileChoosers([] { return QString(); }, [&] { return path; });
    f->OnFileSaveAs();
    QCOMPARE(f->windowTitle(), QString("round.vel[*] \u2014 VELK"));
    QVERIFY(!f->modified());

    auto g = Frame(path);
    QCOMPARE(g->trackList()->count(), 2);
    // p still belongs to f, which lives on, so its settings can be compared with the reloaded
    // panel's.
    const TrackSettings& a = p->settings();
    const TrackSettings& b = g->trackList()->panel(1)->settings();
    QCOMPARE(b.channel, 12);
    QCOMPARE(b.program, 73);
    QCOMPARE(b.mute, a.mute);
    QCOMPARE(b.barBound, a.barBound);
    QCOMPARE(b.rawFeedback, a.rawFeedback);
    QCOMPARE(b.autoNormalize, a.autoNormalize);
    QCOMPARE(b.firstRange, 90);
    QCOMPARE(b.secondRange, 20);
    QVERIFY(b.sliders == a.sliders);
    QCOMPARE(b.weightsInUse, 4);
    QCOMPARE(g->trackList()->panel(1)->SeedText(), std::string("5C8 E G\n6C16"));
    QCOMPARE(g->console()->ScalesText(), std::string("&Am Am*32 E7"));
    QCOMPARE(g->console()->player().speed(), 75);
  }

  void aFailedSaveSaysSoAndKeepsTheMarker() {
    auto f = Frame();
    f->SetModified(true);
    // The folder does not exist, so the write fails and the system's reason follows a blank line
    // in the message.
    f->SetFileChoosers([] { return QString(); }, [&] { return Path("no such folder/x.vel"); });
    f->OnFileSave();
    // The reason follows the message.
    QCOMPARE(messages_->texts(), std::vector<std::string>{"Can't write file\n\n" +
                                                           Path("no such folder/x.vel").toStdString() +
                                                           ": No such file or directory"});
    // A failed save keeps the modified marker and sets no path.
    QVERIFY(f->modified());
    QVERIFY(f->currentPath().isEmpty());
  }

  void trackListChannelsAndLimits() {
    auto f = Frame();
    CTrackListView* list = f->trackList();
    for (int i = 0; i < 4; ++i) QVERIFY(list->AddTrack());
    list->DeleteTrack(2);
    // The deleted panel goes through deferred deletion; flushing it here keeps it from being
    // counted or laid out with the next added track.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(list->AddTrack());
    // Channel 2 is free again and is the lowest free one, so the new track takes it, though it is
    // placed last.
    QCOMPARE(list->panel(list->count() - 1)->channel(), 2);  // the lowest free, at the bottom
    while (list->AddTrack()) {
    }
    // The list fills up to 16 tracks, one for each MIDI channel, and then AddTrack refuses.
    QCOMPARE(list->count(), 16);
    QVERIFY(!list->AddTrack());
    // Moves name the panel by its channel; the ends stay where they are.
    list->MoveTrackUp(list->panel(0)->channel());
    QCOMPARE(list->panel(0)->channel(), 0);
    // Moving the top track down swaps it with the next, and the layout moves the panel to sit
    // right below the new first one.
    list->MoveTrackDown(0);
    QCOMPARE(list->panel(1)->channel(), 0);
    QCOMPARE(list->panel(1)->y(), list->panel(0)->height());
    list->MoveTrackDown(list->panel(15)->channel());
    QCOMPARE(list->count(), 16);
  }

  void deleteTrackFromItsOwnButton() {
    auto f = Frame();
    f->trackList()->AddTrack();
    f->trackList()->AddTrack();
    // QPointer becomes null once the panel is destroyed, which shows the deferred delete really
    // ran.
    QPointer<CTrackDlg> middle = f->trackList()->panel(1);
    QTest::mouseClick(Button(middle, "Delete Track"), Qt::LeftButton);
    QCOMPARE(f->trackList()->count(), 2);
    QVERIFY(f->modified());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(middle.isNull());
    QCOMPARE(f->trackList()->panel(1)->y(), f->trackList()->panel(0)->height());
  }

  void editingIsOffWhilePlaying() {
    auto f = Frame();
    f->trackList()->AddTrack();
    QTest::mouseClick(Button(f->console(), "Play"), Qt::LeftButton);  // Play
    QVERIFY(f->console()->player().playing());
    QVERIFY(!Button(f->console(), "Add Track")->isEnabled());
    QVERIFY(!Button(f->trackList()->panel(0), "Delete Track")->isEnabled());
    // The button is enabled again by hand so the click reaches it; the track survives, so the
    // refusal does not rest only on the disabled button.
    f->trackList()->panel(1)->EnableTrackEditing(true);  // a press that still arrives
    QTest::mouseClick(Button(f->trackList()->panel(1), "Delete Track"), Qt::LeftButton);
    QCOMPARE(f->trackList()->count(), 2);
    QTest::mouseClick(Button(f->console(), "Stop"), Qt::LeftButton);  // Stop
    QVERIFY(Button(f->console(), "Add Track")->isEnabled());
    QVERIFY(Button(f->trackList()->panel(0), "Delete Track")->isEnabled());
  }

  void tempoBar() {
    auto f = Frame();
    QScrollBar* bar = TempoBar(*f);
    // 15000 / 395 = 37 in whole numbers, and 15000 / 37 = 405 is shown, past the bar's end, so the
    // thumb sits at its maximum, 400.
    f->console()->SetTempoFromSpeed(15000 / 395);  // 37 -> 405 shown, thumb at the end
    QCOMPARE(TempoBox(*f), QString("405"));
    QCOMPARE(bar->value(), 400);
    struct Step {
      int start;
      QAbstractSlider::SliderAction action;
      int tempo, speed;
    };
    // Above 130 whole milliseconds cannot play every tempo: the bar lands on those they can.
    for (const Step& s : {Step{385, QAbstractSlider::SliderPageStepAdd, 395, 38},
                          Step{25, QAbstractSlider::SliderPageStepSub, 20, 750},
                          Step{90, QAbstractSlider::SliderSingleStepAdd, 91, 164},
                          Step{90, QAbstractSlider::SliderToMaximum, 395, 38}}) {
      f->console()->SetTempoFromSpeed(15000 / s.start);
      bar->triggerAction(s.action);
      QCOMPARE(TempoBox(*f).toInt(), s.tempo);
      QCOMPARE(bar->value(), s.tempo);
      QCOMPARE(f->console()->player().speed(), s.speed);
    }
    // A tempo change marks the composition modified.
    QVERIFY(f->modified());
    // A thumb let go below 20 snaps to 20.
    bar->setSliderPosition(15);
    QCOMPARE(TempoBox(*f), QString("20"));
    QCOMPARE(bar->value(), 20);
  }

  void scalesPrepare() {
    auto f = Frame();
    auto* text = Named<QPlainTextEdit>(f->console(), "Scales and chords");
    QPushButton* prepare = Button(f->console(), "Prepare scales and chords");
    text->setPlainText("Am");
    QVERIFY(prepare->isEnabled());
    QVERIFY(f->modified());
    QTest::mouseClick(prepare, Qt::LeftButton);
    // A first chord without "*" and a tick count is refused with this message, and Prepare stays
    // enabled.
    QCOMPARE(messages_->texts(), std::vector<std::string>{
        "Duration not set! Append first chord with *xx (xx = no. ticks): Am"});
    QCOMPARE(messages_->messages()[0].caption, std::string("VELK"));
    QVERIFY(prepare->isEnabled());
    QCOMPARE(f->console()->harmony().count(), 1);
    text->setPlainText("&G G*32 D7 Em*16 C+7");
    QTest::mouseClick(prepare, Qt::LeftButton);
    QVERIFY(!prepare->isEnabled());
    QCOMPARE(f->console()->harmony().count(), 4);
    // A chord without a count lasts as long as the one before: G 32, D7 32, Em 16, C+7 16, making
    // 96 ticks.
    QCOMPARE(f->console()->harmony().totalTicks(), 96);
  }

  void doneMessagesRefillTheBuffers() {
    auto log = std::make_shared<RecordingLog>();
    // Each device the frame opens is a recording device writing into the one shared log.
    MidiOutputLibrary library(
        [&](int, int*, std::string*) { return std::make_unique<RecordingDevice>(log); });
    auto f = std::make_unique<CMainFrame>(library, QString());
    f->trackList()->panel(0)->SetSeedText("5C1 D E F G A B 6C");
    // Speed 5 makes the ticks short, so many notes are scheduled within the wait.
    f->console()->SetTempoFromSpeed(5);
    auto noteOns = [&] {
      int count = 0;
      for (const RecordedMessage& m : log->Messages())
        if (m.scheduled && KindOf(m.status) == kNoteOn) ++count;
      return count;
    };
    f->console()->player().Play(0, 0);
    // Far more notes than the two blocks Play fills: the done messages have refilled buffers.
    QTRY_VERIFY2(noteOns() > 10, qPrintable(QString::number(noteOns())));
    f->console()->player().Stop();
  }
};

QTEST_MAIN(FrameTest)
#include "main_frame_test.moc"

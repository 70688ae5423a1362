// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands as a user reaches them: the keys (Space, Undo and Redo), Undo and Redo
// naming their edit, Open Recent, a file dropped on the window, All Notes Off, the take's seed,
// the no-audio box that must not stop the views, and the settings' place.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

#include "common/MessageService.h"
#include "files/CompositionFile.h"
#include "midi/MidiBytes.h"
#include "transport/Player.h"
#include "ui/Console.h"
#include "ui/KeyboardShortcuts.h"
#include "ui/MainFrame.h"
#include "ui/NoteLaneView.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"
#include "ui/UserSettings.h"
#include "tests/ui/NamedControls.h"
#include "tests/ui/TestFrame.h"

using namespace velk;

// Plays nothing; keeps what it was sent, says where the music is as if it sounded, and may
// report that no audio could be opened.
class WatchedOutput : public NullMidiOutput {
 public:
  int SendEvent(int status, int data1, int data2) override {
    sent.push_back({status, data1, data2});
    return kMidiOk;
  }
  int Play() override {
    playing = true;
    return kMidiOk;
  }
  int Stop() override {
    playing = false;
    return kMidiOk;
  }
  SoundingPosition Sounding() const override {
    ms += 100;  // a tenth of a second a look: the position shown moves each time
    return {playing, ms / 10, ms};
  }
  int TakeDeviceProblem() override { return std::exchange(problem, kMidiOk); }
  std::string DeviceName() override { return deviceName; }
  void ErrorBox(int error, const char*) override {
    ShowMessage(error == kMidiNoAudioOutput ? "no audio" : "device problem");
  }

  std::vector<std::array<int, 3>> sent;
  bool playing = false;
  mutable double ms = 0;
  int problem = kMidiOk;
  std::string deviceName;
};

// Answers boxes as a user would, and can look at the window while a box is open.
class WatchingRecorder : public MessageRecorder {
 public:
  std::function<void()> whileOpen;
  MessageAnswer Show(const Message& message) override {
    if (whileOpen) whileOpen();
    return MessageRecorder::Show(message);
  }
};

class WindowCommandsTest : public QObject {
  Q_OBJECT

  WatchedOutput output_;
  std::unique_ptr<WatchingRecorder> messages_;
  QTemporaryDir dir_;

  std::unique_ptr<CMainFrame> Frame() { return TestFrame(output_, QString(), /*shown=*/false); }
  static void Show(CMainFrame& f) {
    f.show();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
  }
  QString SavedSong(const char* name) {
    Composition c;
    TrackRecord t;
    t.channel = 4;
    t.seedText = "5C4 E G";
    c.tracks = {t};
    const QString path = dir_.filePath(name);
    SaveCompositionFile(path.toStdString(), c);
    return path;
  }

 private slots:
  void initTestCase() {
    // Settings go to a folder of the test's own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("velk-tests");
    QCoreApplication::setApplicationName("VELK");
  }
  void init() {
    QSettings().clear();
    messages_ = std::make_unique<WatchingRecorder>();
    output_ = WatchedOutput();
  }
  void cleanup() { messages_.reset(); }

  // Space toggles the focused check box or presses the focused button; elsewhere (a bar) it
  // plays and stops. Redo answers both of its keys, each bound once.
  void spaceAndRedoReachWhatTheUserMeans() {
    auto f = Frame();
    Show(*f);
    CPlayer& player = f->console()->player();
    auto* mute = OnTrack<QCheckBox>(f->trackList()->panel(0), "Mute");
    mute->setFocus();
    QTest::keyClick(mute, Qt::Key_Space);
    QVERIFY(mute->isChecked());
    QVERIFY(f->model().settings(0).mute);
    QVERIFY(!player.playing());

    auto* addTrack = Named<QPushButton>(f->console(), "Add Track");
    addTrack->setFocus();
    QTest::keyClick(addTrack, Qt::Key_Space);
    QCOMPARE(f->model().TrackCount(), 2);
    QVERIFY(!player.playing());

    QScrollBar* tempo = Named<QScrollBar>(f->console(), "Tempo bar");
    tempo->setFocus();
    QTest::keyClick(tempo, Qt::Key_Space);
    QVERIFY(player.playing());
    QTest::keyClick(tempo, Qt::Key_Space);
    QVERIFY(!player.playing());

    // Every key is bound once: a key bound twice does nothing at all.
    std::map<QString, int> bound;
    for (QAction* action : f->findChildren<QAction*>())
      for (const QKeySequence& key : action->shortcuts()) ++bound[key.toString()];
    for (const auto& [key, count] : bound) QVERIFY2(count == 1, qPrintable(key));

    const int tracks = f->model().TrackCount();
    for (const QKeySequence& redo : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
      QTest::keySequence(f.get(), QKeySequence(Qt::CTRL | Qt::Key_Z));
      QCOMPARE(f->model().TrackCount(), tracks - 1);
      QTest::keySequence(f.get(), redo);
      QCOMPARE(f->model().TrackCount(), tracks);
    }
    QVERIFY(messages_->texts().empty());
  }

  // Tab goes from control to control through the console and every panel, never to the track
  // list itself (which shows no focus), and the list scrolls to show the control that has it.
  void tabReachesEveryPanelInView() {
    auto f = Frame();
    f->trackList()->AddTrack();
    f->trackList()->AddTrack();
    f->resize(1270, 500);  // the third panel below the fold
    Show(*f);
    const QWidget* lastPanel = f->trackList()->panel(2);
    bool reachedLast = false;
    for (int step = 0; step < 200 && !reachedLast; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus != f->trackList());
      if (!lastPanel->isAncestorOf(focus)) continue;
      reachedLast = true;
      const QRect shown(focus->mapTo(f->trackList()->viewport(), QPoint(0, 0)), focus->size());
      QVERIFY(f->trackList()->viewport()->rect().intersects(shown));
    }
    QVERIFY(reachedLast);
  }

  // Edit > Undo and Redo say what they will do; Help > Keyboard Shortcuts lists the menus' keys
  // as they are bound.
  void undoRedoAndTheShortcutListNameWhatTheyDo() {
    auto f = Frame();
    QCOMPARE(f->undoAction()->text(), QString("&Undo"));
    f->model().SetTempo(150);
    QCOMPARE(f->undoAction()->text(), QString("&Undo Tempo"));
    f->model().SetSlider(0, kSliderVol, 30);
    QCOMPARE(f->undoAction()->text(), QString("&Undo Track 0 Volume"));
    f->OnUndo();
    QCOMPARE(f->redoAction()->text(), QString("&Redo Track 0 Volume"));
    QCOMPARE(f->undoAction()->text(), QString("&Undo Tempo"));

    const auto rows = ShortcutRows(*f->menuBar());
    const auto keysOf = [&](const QString& command) {
      for (const auto& [name, keys] : rows)
        if (name == command) return keys;
      return QString();
    };
    QCOMPARE(keysOf("Edit > Redo Track 0 Volume"), QString("Ctrl+Shift+Z, Ctrl+Y"));
    QCOMPARE(keysOf("File > Save As"), QString("Ctrl+Shift+S"));
    QCOMPARE(keysOf("MIDI > All Notes Off"), QString("Ctrl+."));
    QVERIFY(!keysOf("Play or Stop (unless a button, a check box or a text box has the focus)").isEmpty());
  }

  // Opened or saved compositions come back in File > Open Recent, newest first; one that has
  // gone is told and leaves the list. A .vel dropped on the window opens, asking to save first.
  void recentFilesAndDropsOpenCompositions() {
    const QString first = SavedSong("first.vel");
    const QString second = SavedSong("second.vel");
    auto f = Frame();
    QVERIFY(f->OpenPath(first));
    QVERIFY(f->OpenPath(second));
    QCOMPARE(f->RecentFiles(), QStringList({second, first}));
    QVERIFY(f->OpenPath(first));
    QCOMPARE(f->RecentFiles(), QStringList({first, second}));

    QMenu* recent = nullptr;
    for (QMenu* menu : f->findChildren<QMenu*>())
      if (menu->title() == "Open &Recent") recent = menu;
    QVERIFY(recent);
    emit recent->aboutToShow();
    QCOMPARE(recent->actions().at(0)->text(), QString("&1 first.vel"));
    QFile::remove(second);
    recent->actions().at(1)->trigger();
    QCOMPARE(messages_->texts().size(), size_t(1));
    QCOMPARE(f->RecentFiles(), QStringList({first}));
    QCOMPARE(f->currentPath(), first);

    // A drop: the changes are asked about (answered No), then the file opens.
    const QString dropped = SavedSong("dropped.vel");
    f->model().SetTempo(200);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.get(), &enter);
    QVERIFY(enter.isAccepted());
    messages_->Clear();
    messages_->QueueAnswer(MessageAnswer::No);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.get(), &drop);
    QTRY_COMPARE(f->currentPath(), dropped);
    QCOMPARE(messages_->texts().size(), size_t(1));
    QCOMPARE(f->model().settings(0).channel, 4);

    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(dir_.filePath("take.mid"))});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(f.get(), &refused);
    QVERIFY(!refused.isAccepted());
  }

  // MIDI > All Notes Off ends every note on every channel; the take's seed is in the status bar.
  void panicAndTheTakesSeed() {
    auto f = Frame();
    f->console()->player().Play(0, 0);
    output_.sent.clear();
    f->OnAllNotesOff();
    for (int channel = 0; channel < 16; ++channel)
      for (int control : {kAllSoundOff, kAllNotesOff})
        QVERIFY(std::count(output_.sent.begin(), output_.sent.end(),
                           std::array<int, 3>{StatusOf(kControlChange, channel), control, 0}) == 1);
    const std::optional<uint32_t> seed = f->console()->player().takeSeed();
    QVERIFY(seed);
    QTRY_COMPARE(f->statusSeed()->text(), QStringLiteral("Seed %1").arg(*seed));
    f->console()->player().Stop();
  }

  // The no-audio box waits for the user; the position, lanes and harmony view go on meanwhile.
  void theNoAudioBoxDoesNotStopTheViews() {
    auto f = Frame();
    f->console()->player().Play(0, 0);
    QTRY_VERIFY(!f->statusPosition()->text().isEmpty());
    bool movedWhileOpen = false;
    messages_->whileOpen = [&] {
      const QString before = f->statusPosition()->text();
      QTest::qWait(150);
      movedWhileOpen = f->statusPosition()->text() != before;
    };
    output_.problem = kMidiNoAudioOutput;
    QTRY_COMPARE(messages_->texts().size(), size_t(1));
    QVERIFY(movedWhileOpen);
    QVERIFY(f->statusDevice()->text().contains("no audio"));
    f->console()->player().Stop();
  }

  // A 1280x720 laptop screen (and 1920x1080 at 1.5x, the same in Qt's pixels) holds the window
  // with every panel's note lane in view: nothing scrolls sideways.
  void fitsALaptopScreen() {
    auto f = Frame();
    f->trackList()->AddTrack();
    const QSize laptop(1280 - 10, 720 - 40);  // the window manager's frame and title
    QVERIFY2(f->minimumSizeHint().width() <= laptop.width(),
             qPrintable(QString::number(f->minimumSizeHint().width())));
    f->resize(laptop);
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    QCOMPARE(f->width(), laptop.width());
    QTRY_COMPARE(f->trackList()->horizontalScrollBar()->maximum(), 0);
    for (int i = 0; i < f->trackList()->count(); ++i) {
      const QWidget* lane = f->trackList()->panel(i)->laneView();
      const QRect inList(lane->mapTo(f->trackList()->viewport(), QPoint(0, 0)), lane->size());
      QVERIFY2(f->trackList()->viewport()->rect().right() >= inList.right(), "the lane ends in view");
      QVERIFY(lane->width() >= 60);
    }
  }

  // A chosen device that goes away is told, and the status bar says what plays instead.
  void aDeviceThatGoesAwayIsNamedNoMore() {
    auto f = Frame();
    f->console()->player().Play(0, 0);
    output_.deviceName = "JACK: VELK out (synth:midi_in gone)";
    output_.problem = kMidiDeviceGone;
    QTRY_COMPARE(messages_->texts().size(), size_t(1));
    QCOMPARE(f->statusDevice()->text(), QStringLiteral("Output: JACK: VELK out (synth:midi_in gone)"));
    f->console()->player().Stop();
  }

  // Settings kept before the organization was named come over once.
  void oldSettingsComeOver() {
    QSettings old(QStringLiteral("Unknown Organization"), QStringLiteral("VELK"));
    old.setValue("midi/sendClock", true);
    old.sync();
    MoveOldSettings();
    QCOMPARE(QSettings().value("midi/sendClock").toBool(), true);
    QSettings().setValue("midi/sendClock", false);
    MoveOldSettings();  // the new place has settings now: nothing is copied again
    QCOMPARE(QSettings().value("midi/sendClock").toBool(), false);
    old.clear();
  }
};

QTEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"

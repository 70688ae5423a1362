// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a musician plays it from the keyboard: focus and keys on every bar, the wheel,
// Space, Tab in the text boxes, the texts' limits, tooltips, readable disabled text, a console that
// cannot be hidden, and undo and redo of a whole editing session.
#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <future>
#include <memory>

#include "common/MessageService.h"
#include "files/CompositionFile.h"
#include "transport/Player.h"
#include "midi/OpeningDevice.h"
#include "tests/support/RecordingDevice.h"
#include "composition/NoteLane.h"
#include "ui/NoteLaneView.h"
#include "ui/Console.h"
#include "ui/MainFrame.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"
#include "tests/ui/NamedControls.h"
#include "tests/ui/TestFrame.h"

using namespace velk;

namespace {

double Luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  const double x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class PlayabilityTest : public QObject {
  Q_OBJECT

  NullMidiOutput output_;
  std::unique_ptr<MessageRecorder> messages_;
  QTemporaryDir dir_;

  std::unique_ptr<CMainFrame> Frame(const QString& commandLine = QString()) {
    return TestFrame(output_, commandLine);
  }
  // A console bar, or a track panel's.
  QScrollBar* Bar(QWidget* parent, const QString& name) {
    if (auto* bar = Named<QScrollBar>(parent, name)) return bar;
    return OnTrack<QScrollBar>(parent, name);
  }

 private slots:
  void init() { messages_ = std::make_unique<MessageRecorder>(); }
  void cleanup() { messages_.reset(); }

  // Each key does what a click on the bar's arrows or trough does.
  void barsAnswerTheKeyboard_data() {
    QTest::addColumn<QString>("where");  // "panel" or "console"
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("action");
    const std::pair<QString, bool> bars[] = {
        {"Volume", true}, {"Chord bias", true}, {"Weight 0", true}, {"Program", false}, {"First range", false}};
    for (const auto& [id, vertical] : bars) {
      const QByteArray name = id.toLatin1();
      const int line = vertical ? Qt::Key_Up : Qt::Key_Left;
      const int back = vertical ? Qt::Key_Down : Qt::Key_Right;
      QTest::addRow("%s line", name.constData()) << "panel" << id << line << int(QAbstractSlider::SliderSingleStepSub);
      QTest::addRow("%s line back", name.constData()) << "panel" << id << back << int(QAbstractSlider::SliderSingleStepAdd);
      // Up and Page Up raise the value: on the sliders, whose positions count downwards, that is
      // a step back; on the horizontal bars a step forward.
      const auto raise = vertical ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
      const auto lower = vertical ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub;
      const auto pageRaise = vertical ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd;
      const auto pageLower = vertical ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub;
      QTest::addRow("%s up", name.constData()) << "panel" << id << int(Qt::Key_Up) << int(raise);
      QTest::addRow("%s down", name.constData()) << "panel" << id << int(Qt::Key_Down) << int(lower);
      QTest::addRow("%s page", name.constData()) << "panel" << id << int(Qt::Key_PageUp) << int(pageRaise);
      QTest::addRow("%s page back", name.constData()) << "panel" << id << int(Qt::Key_PageDown) << int(pageLower);
    }
    QTest::addRow("tempo right") << "console" << QString("Tempo bar") << int(Qt::Key_Right) << int(QAbstractSlider::SliderSingleStepAdd);
    QTest::addRow("tempo up") << "console" << QString("Tempo bar") << int(Qt::Key_Up) << int(QAbstractSlider::SliderSingleStepAdd);
    QTest::addRow("tempo page") << "console" << QString("Tempo bar") << int(Qt::Key_PageUp) << int(QAbstractSlider::SliderPageStepAdd);
  }
  void barsAnswerTheKeyboard() {
    QFETCH(QString, where);
    QFETCH(QString, id);
    QFETCH(int, key);
    QFETCH(int, action);
    // Two frames: one driven by the key, one by the same action as a mouse click gives it.
    auto byClick = Frame();
    auto byKey = Frame();  // the active window, which takes the keys
    for (CMainFrame* f : {byClick.get(), byKey.get()}) {
      // Away from the ends, so that every command moves something.
      CTrackDlg* panel = f->trackList()->panel(0);
      for (int k = 0; k < 25; ++k) panel->SetSliderPosition(k, 50);
      panel->SetProgram(60);
      panel->SetRange(60, 30);
      f->console()->SetTempoFromSpeed(100);
      f->SetModified(false);
    }
    auto bar = [&](CMainFrame& f) {
      QWidget* parent = where == "panel" ? static_cast<QWidget*>(f.trackList()->panel(0))
                                         : static_cast<QWidget*>(f.console());
      return Bar(parent, id);
    };
    QScrollBar* keyed = bar(*byKey);
    QCOMPARE(keyed->focusPolicy(), Qt::StrongFocus);
    keyed->setFocus();
    QVERIFY(keyed->hasFocus());
    const int start = keyed->value();
    QTest::keyClick(keyed, Qt::Key(key));
    bar(*byClick)->triggerAction(QAbstractSlider::SliderAction(action));
    QCOMPARE(keyed->value(), bar(*byClick)->value());
    QVERIFY(keyed->value() != start);
    QVERIFY(byKey->modified());
    QCOMPARE(byKey->CurrentComposition(), byClick->CurrentComposition());
    byClick->OnUndo();
    QVERIFY(!(byKey->CurrentComposition() == byClick->CurrentComposition()));
  }

  // The wheel over a bar without focus changes nothing: the bar leaves the event to the track
  // list around it, which scrolls.
  void wheelChangesOnlyAFocusedBar() {
    auto f = Frame();
    for (int i = 0; i < 5; ++i) f->trackList()->AddTrack();
    f->trackList()->verticalScrollBar()->setValue(0);
    QScrollBar* h = Bar(f->trackList()->panel(0), "Chord bias");
    const Composition before = f->CurrentComposition();
    const QPoint centre = h->rect().center();
    QWheelEvent down(centre, h->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the mouse: Qt hands an ignored wheel on to the widgets around only then.
    QSpontaneKeyEvent::setSpontaneous(&down);
    QApplication::sendEvent(h, &down);
    QVERIFY(f->CurrentComposition() == before);
    QVERIFY(!h->hasFocus());
    h->setFocus();
    QWheelEvent again(centre, h->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&again);
    QApplication::sendEvent(h, &again);
    QVERIFY(!(f->CurrentComposition() == before));
  }

  void spacePlaysAndStopsButTypesInText() {
    auto f = Frame();
    f->trackList()->panel(0)->SetSeedText("4C4 D E");
    Bar(f->trackList()->panel(0), "Volume")->setFocus();
    QTest::keyClick(f.get(), Qt::Key_Space);
    QVERIFY(f->console()->player().playing());
    QTest::keyClick(f.get(), Qt::Key_Space);
    QVERIFY(!f->console()->player().playing());
    auto* scales = Named<QPlainTextEdit>(f->console(), "Scales and chords");
    scales->setFocus();
    QTest::keyClicks(scales, "C F");
    QCOMPARE(scales->toPlainText(), QString("C F"));
    QVERIFY(!f->console()->player().playing());
  }

  void tabLeavesBothTextBoxes() {
    auto f = Frame();
    for (QPlainTextEdit* box : {Named<QPlainTextEdit>(f->console(), "Scales and chords"),
                                OnTrack<QPlainTextEdit>(f->trackList()->panel(0), "Seed")}) {
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Tab);
      QVERIFY(!box->hasFocus());
      QVERIFY(!box->toPlainText().contains('\t'));
      QVERIFY(!box->placeholderText().isEmpty());
    }
  }

  // A save never cuts a text: the boxes take no more than the file keeps.
  void textBoxesKeepToWhatTheFileHolds() {
    auto f = Frame();
    auto* seed = OnTrack<QPlainTextEdit>(f->trackList()->panel(0), "Seed");
    auto* scales = Named<QPlainTextEdit>(f->console(), "Scales and chords");
    seed->setPlainText(QString(300, 'C'));
    scales->setPlainText(QString(1100, 'C'));
    QCOMPARE(seed->toPlainText().size(), 255);
    QCOMPARE(scales->toPlainText().size(), 1023);
    const Composition c = f->CurrentComposition();
    QCOMPARE(c.tracks[0].seedText.size(), size_t{255});
    QCOMPARE(c.scalesText.size(), size_t{1023});
  }

  void programBoxShowsTheProgramInForce() {
    auto f = Frame();
    CTrackDlg* panel = f->trackList()->panel(0);
    panel->SetProgram(40);
    auto* box = OnTrack<QLineEdit>(panel, "Program number");
    box->setText("129");
    emit box->editingFinished();
    QCOMPARE(messages_->texts(), std::vector<std::string>{"Invalid instrument number - expected 1 to 128"});
    QCOMPARE(box->text(), QString("41"));
    QCOMPARE(panel->program(), 40);
    box->setText("x");  // reads as 0: the piano
    emit box->editingFinished();
    QCOMPARE(box->text(), QString("1"));
    QCOMPARE(panel->program(), 0);
  }

  void everyControlExplainsItself() {
    auto f = Frame();
    for (QWidget* pane : {static_cast<QWidget*>(f->console()), static_cast<QWidget*>(f->trackList()->panel(0))}) {
      for (QWidget* w : pane->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QScrollBar*>(w) ||
                             qobject_cast<QPlainTextEdit*>(w) ||
                             (qobject_cast<QLineEdit*>(w) && !w->accessibleName().isEmpty());
        if (control && w->parentWidget() == pane)
          QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->accessibleName()));
      }
    }
    QVERIFY(Bar(f->trackList()->panel(0), "Chord bias")->toolTip().contains("chord"));
  }

  void disabledTextIsReadableAndTheConsoleStays() {
    auto f = Frame();
    auto* prepare = Named<QPushButton>(f->console(), "Prepare scales and chords");
    QVERIFY(!prepare->isEnabled());
    const QPalette p = prepare->palette();
    QVERIFY(Contrast(p.color(QPalette::Disabled, QPalette::ButtonText),
                     p.color(QPalette::Disabled, QPalette::Button)) >= 4.5);
    auto* splitter = f->findChild<QSplitter*>();
    splitter->setSizes({0, 1000});
    QVERIFY(splitter->sizes()[0] > 0);
    QVERIFY(!splitter->isCollapsible(0));
  }

  void loadingMessagesNameTheTrack() {
    Composition c;
    TrackRecord t;
    t.channel = 5;
    t.seedText = "4H";
    c.tracks = {t};
    const QString path = dir_.filePath("bad seed.vel");
    QVERIFY(SaveCompositionFile(path.toStdString(), c).ok);
    auto f = Frame(path);
    QCOMPARE(messages_->messages().size(), size_t{1});
    QVERIFY(messages_->texts()[0].rfind("Track 5: ", 0) == 0);
  }

  // Playing shows at once, with the position the device sounds, the chord there and the notes
  // that have sounded; handed-ahead notes are not drawn.
  void statusBarAndLanesFollowTheSound() {
    auto log = std::make_shared<RecordingLog>();
    MidiOutputLibrary library([&](int, int*, std::string*) { return std::make_unique<RecordingDevice>(log); });
    CMainFrame f(library, QString());
    f.console()->player().SetRestartPause(std::chrono::milliseconds(0));
    f.show();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.console()->SetScalesText("&C C*16 Am*16");
    f.trackList()->panel(0)->SetSeedText("5C1 D E F G A B 6C");
    f.console()->SetTempoFromSpeed(37);
    QCOMPARE(f.statusState()->text(), QString("Stopped"));
    QVERIFY(f.statusDevice()->text().contains("Built-in synthesizer"));
    // Play itself never waits for the device (playDoesNotWaitForTheDevice).
    QTest::keyClick(&f, Qt::Key_Space);
    QTRY_COMPARE(f.statusState()->text(), QString("Playing"));
    QTRY_VERIFY_WITH_TIMEOUT(f.statusPosition()->text().contains("tick"), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.trackList()->panel(0)->laneView()->snapshot().notes.empty(), 3000);
    const LaneSnapshot& lane = f.trackList()->panel(0)->laneView()->snapshot();
    for (const LaneNote& n : lane.notes) QVERIFY(n.start <= lane.now);
    QVERIFY(f.statusChord()->text().startsWith("Key C"));
    f.console()->player().Stop();
    QTRY_COMPARE(f.statusState()->text(), QString("Stopped"));
  }

  // Play never waits for a device that opens slowly, and a device without audio is told once.
  void playDoesNotWaitForTheDevice() {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto opening = Opening::Start([released](int* error, std::string* message) -> std::shared_ptr<MidiDevice> {
      released.wait_for(std::chrono::seconds(5));  // a Play that waited would wait this long
      *error = kMidiNoAudioOutput;
      *message = "No audio output could be opened.";
      return nullptr;
    });
    MidiOutputLibrary library([&](int, int*, std::string*) { return std::make_unique<OpeningDevice>(opening); });
    CMainFrame f(library, QString());
    f.console()->player().SetRestartPause(std::chrono::milliseconds(0));
    f.trackList()->panel(0)->SetSeedText("4C4 D E");
    Named<QPushButton>(f.console(), "Play")->click();  // Play
    QVERIFY(!opening->failed());  // Play came back while the device was still opening
    QVERIFY(f.console()->player().playing());
    release.set_value();
    QTRY_COMPARE(messages_->messages().size(), size_t{1});
    QVERIFY(messages_->texts()[0].find("No audio output") != std::string::npos);
    const QString position = f.statusPosition()->text();
    Named<QPushButton>(f.console(), "Play")->click();  // Play again: not told again
    // The new play's position shown: the window has looked for device problems since.
    QTRY_VERIFY(f.statusPosition()->text() != position && f.statusPosition()->text().contains("tick"));
    QCOMPARE(messages_->messages().size(), size_t{1});
    f.console()->player().Stop();
  }

  // A session of edits undone step by step gives back the saved file byte for byte; redone, the
  // edited one; the "*" follows.
  void undoAndRedoAWholeSession() {
    Composition c;
    c.scalesText = "&G G*16 C D7";
    TrackRecord a, b;
    a.channel = 3;
    a.seedText = "5G4 B D";
    b.channel = 9;
    b.seedText = "3G8";
    c.tracks = {a, b};
    const QString saved = dir_.filePath("session.vel");
    QVERIFY(SaveCompositionFile(saved.toStdString(), c).ok);
    auto f = Frame(saved);
    QVERIFY(!f->modified());

    CTrackDlg* first = f->trackList()->panel(0);
    Bar(first, "Chord bias")->triggerAction(QAbstractSlider::SliderPageStepSub);     // H
    Bar(first, "Chord bias")->triggerAction(QAbstractSlider::SliderPageStepSub);     // merges
    OnTrack<QAbstractButton>(first, "Seed Loop")->click();                          // Seed Loop
    OnTrack<QLineEdit>(first, "Program number")->setText("20");                          // program
    emit OnTrack<QLineEdit>(first, "Program number")->editingFinished();
    OnTrack<QPlainTextEdit>(first, "Seed")->setPlainText("5G4 B D 6G8");       // seed
    Named<QPlainTextEdit>(f->console(), "Scales and chords")->setPlainText("&D D*8 A7");  // scales
    Named<QScrollBar>(f->console(), "Tempo bar")->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Named<QPushButton>(f->console(), "Add Track")->click();                       // Add Track
    OnTrack<QPushButton>(f->trackList()->panel(1), "Move Up")->click();           // Move Up
    OnTrack<QPushButton>(f->trackList()->panel(2), "Delete Track")->click();           // Delete
    QApplication::processEvents();
    QVERIFY(f->modified());
    const Composition edited = f->CurrentComposition();
    QCOMPARE(f->trackList()->count(), 2);

    int steps = 0;
    while (f->model().canUndo()) {
      f->OnUndo();
      ++steps;
    }
    QVERIFY(steps >= 9);
    QVERIFY(!f->modified());
    const QString back = dir_.filePath("back.vel");
    f->SetFileChoosers([] { return QString(); }, [&] { return back; });
    f->OnFileSaveAs();
    QCOMPARE(FileBytes(back), FileBytes(saved));

    while (f->model().canRedo()) f->OnRedo();
    QVERIFY(f->CurrentComposition() == edited);
    QVERIFY(f->modified());
    f->OnUndo();
    f->OnRedo();
    QVERIFY(f->CurrentComposition() == edited);
  }
};

QTEST_MAIN(PlayabilityTest)
#include "playability_test.moc"

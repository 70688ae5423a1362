// SPDX-License-Identifier: GPL-3.0-or-later
// Playing along as the window offers it: the MIDI menu's choices and what they keep in the
// user's settings, MIDI learn from a control's context menu to a controller moving it, Arm on the
// track panels and its shortcut, the played chord in the harmony view, the input's light, and the
// dialogs. Input is fed to playing along directly: no device, no sequencer.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QtTest>

#include <functional>
#include <memory>

#include "common/MessageService.h"
#include "composition/PlayAlong.h"
#include "composition/TempoSpeed.h"
#include "midi/MidiBytes.h"
#include "midi/MidiDevice.h"
#include "transport/Player.h"
#include "ui/ActivityLight.h"
#include "ui/ClockLoop.h"
#include "ui/Console.h"
#include "ui/ControlLearning.h"
#include "ui/ControllerMapDlg.h"
#include "ui/HarmonyView.h"
#include "ui/InputDlg.h"
#include "ui/KeyboardShortcuts.h"
#include "ui/MainFrame.h"
#include "ui/PlayAlongMenu.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"
#include "ui/UserSettings.h"
#include "tests/ui/NamedControls.h"
#include "tests/ui/TestFrame.h"

using namespace velk;

namespace {

QAction* Find(const QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

QMenu* MidiMenu(const CMainFrame& frame) {
  for (QAction* a : frame.menuBar()->actions())
    if (a->text() == "&MIDI") return a->menu();
  return nullptr;
}

MidiInputMessage Controller(int channel, int number, int value) {
  return {0, static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
}

MidiInputMessage NoteOn(int channel, int key) {
  return {0, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100};
}

// Fed as the input thread hands it over: stamped as it comes in.
void Feed(CMainFrame& frame, MidiInputMessage message) {
  message.atMs = SteadyNowMs();
  frame.playAlong().Take(message);
  frame.ApplyInput();
}

}  // namespace

class PlayAlongTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MessageRecorder> messages_;
  NullMidiOutput output_;

 private slots:
  void initTestCase() {
    // Settings go to a folder of the test's own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("velk-tests");
    QCoreApplication::setApplicationName("VELK");
  }
  void init() {
    QSettings().clear();
    messages_ = std::make_unique<MessageRecorder>();
  }
  void cleanup() { messages_.reset(); }

  // Every choice of the MIDI menu reaches playing along and the user's settings, and a new
  // window starts with them.
  void menuChoicesReachPlayingAlongAndAreKept() {
    {
      auto f = TestFrame(output_, QString(), false);
      QMenu* midi = MidiMenu(*f);
      QVERIFY(midi);
      for (const char* item : {"Select &Input...", "&Harmony from Input", "S&ync", "Seed Capture: Any Cha&nnel",
                               "Controller &Map...", "A&rm Focused Track"})
        QVERIFY2(Find(midi, item), item);
      PlayAlongMenu* menu = f->playAlongMenu();
      QMenu* harmony = menu->harmonyMenu();
      Find(harmony, "&Split Key")->trigger();
      menu->splitKeyBox()->setValue(48);
      menu->channelBox()->setValue(3);
      Find(harmony, "&Latch")->trigger();
      Find(harmony, "Key of the Chor&d")->trigger();
      Find(menu->syncMenu(), "&MIDI Clock In")->trigger();
      Find(midi, "Seed Capture: Any Cha&nnel")->trigger();
      const PlayAlongSettings s = f->playAlong().settings();
      QCOMPARE(s.harmonyInput, HarmonyInput::kSplit);
      QCOMPARE(s.splitKey, 48);
      QCOMPARE(s.harmonyChannel, 2);
      QVERIFY(s.latch);
      QCOMPARE(s.chordKey, ChordKey::kChord);
      QCOMPARE(s.sync, SyncSource::kMidiClock);
      QVERIFY(!s.captureAnyChannel);
    }
    auto again = TestFrame(output_, QString(), false);
    const PlayAlongSettings s = again->playAlong().settings();
    QCOMPARE(s.harmonyInput, HarmonyInput::kSplit);
    QCOMPARE(s.splitKey, 48);
    QCOMPARE(s.harmonyChannel, 2);
    QVERIFY(s.latch && !s.captureAnyChannel);
    QCOMPARE(s.sync, SyncSource::kMidiClock);
    // The menu shows what is in force.
    QVERIFY(Find(again->playAlongMenu()->syncMenu(), "&MIDI Clock In")->isChecked());
    QCOMPARE(again->playAlongMenu()->splitKeyBox()->text(), QString("C 4"));
  }

  // What a file holds that cannot be read takes the default, never a wrong choice.
  void unreadableSettingsTakeTheirDefaults() {
    QSettings().setValue("input/harmony", "sideways");
    QSettings().setValue("input/splitKey", "high");
    QSettings().setValue("input/harmonyChannel", 99);
    const PlayAlongSettings s = LoadPlayAlongSettings();
    QCOMPARE(s.harmonyInput, PlayAlongSettings().harmonyInput);
    QCOMPARE(s.splitKey, PlayAlongSettings().splitKey);
    QCOMPARE(s.harmonyChannel, 15);
  }

  // The split key is chosen by note name or number.
  void splitKeyTakesNoteNames() {
    NoteSpinBox box;
    for (const auto& [typed, pitch] : {std::pair{"C 5", 60}, {"c5", 60}, {"F# 3", 42}, {"61", 61}}) {
      box.selectAll();
      QTest::keyClicks(&box, typed);
      box.interpretText();
      QCOMPARE(box.value(), pitch);
    }
  }

  // A right-click menu on each kind of control learns that control; the first controller moved
  // is learned, named in its tooltip and kept; the next moves go through the model.
  void learnMenuLearnsTheControlAndAControllerMovesIt_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("tempo bar") << 0;
    QTest::newRow("track volume") << 1;
    QTest::newRow("track weight value box") << 2;
  }
  void learnMenuLearnsTheControlAndAControllerMovesIt() {
    QFETCH(int, which);
    auto f = TestFrame(output_, QString(), false);
    CTrackDlg* panel = f->trackList()->panel(0);
    QWidget* control = nullptr;
    ControlTarget expected;
    if (which == 0) {
      control = Named<QScrollBar>(f->console(), "Tempo bar");
      expected.kind = ControlTarget::Kind::kTempo;
    } else {
      control = which == 1 ? static_cast<QWidget*>(OnTrack<QScrollBar>(panel, "Volume"))
                           : OnTrack<QWidget>(panel, "Weight 3 value");
      expected.kind = ControlTarget::Kind::kSlider;
      expected.track = 0;
      expected.slider = which == 1 ? kSliderVol : kSliderWeight0 + 3;
    }
    QVERIFY(control);
    const QString plainTip = control->toolTip();
    std::unique_ptr<QMenu> menu = f->learning()->MenuFor(control);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);  // nothing to forget yet
    menu->actions().front()->trigger();
    QVERIFY(f->playAlong().learning() == expected);
    QVERIFY(f->statusBar()->currentMessage().startsWith("Move a knob or press a key for "));

    Feed(*f, Controller(0, 21, 0));
    QVERIFY(!f->playAlong().learning());
    QVERIFY(f->statusBar()->currentMessage().isEmpty());
    QVERIFY(control->toolTip().startsWith(plainTip + "\nMIDI: "));
    QVERIFY(!LoadControllerMappings().empty());
    // Turned all the way up, picking the control up on the way.
    for (int value = 0; value <= 127; value += 7) Feed(*f, Controller(0, 21, value));
    Feed(*f, Controller(0, 21, 127));
    if (which == 0)
      QVERIFY2(TempoOfSpeed(f->model().speed()) >= 380, qPrintable(QString::number(f->model().speed())));
    else
      QCOMPARE(f->model().settings(0).sliders[static_cast<size_t>(expected.slider)], 0);

    // Forget takes the mapping and the tooltip's line away, and the settings keep that.
    menu = f->learning()->MenuFor(control);
    QCOMPARE(menu->actions().size(), 2);
    menu->actions().back()->trigger();
    QCOMPARE(control->toolTip(), plainTip);
    QVERIFY(LoadControllerMappings().empty());
  }

  // A key learned for a button presses it; mappings come back with the next window.
  void aKeyPressesALearnedButtonAndMappingsAreLoadedAtStart() {
    {
      auto f = TestFrame(output_, QString(), false);
      auto* mute = OnTrack<QCheckBox>(f->trackList()->panel(0), "Mute");
      f->learning()->MenuFor(mute)->actions().front()->trigger();
      Feed(*f, NoteOn(9, 36));
      QVERIFY(!f->model().settings(0).mute);  // the learning press does not press
      Feed(*f, NoteOn(9, 36));
      QVERIFY(f->model().settings(0).mute);
      QVERIFY(mute->isChecked());
    }
    auto f = TestFrame(output_, QString(), false);
    auto* mute = OnTrack<QCheckBox>(f->trackList()->panel(0), "Mute");
    QVERIFY(mute->toolTip().contains("\nMIDI: "));
    ControlTarget target;
    target.kind = ControlTarget::Kind::kMute;
    target.track = 0;
    QVERIFY(!f->playAlong().MappingName(target).empty());
  }

  // Esc gives learning up; the status bar says so no more.
  void escapeCancelsLearning() {
    auto f = TestFrame(output_);
    f->learning()->MenuFor(Named<QWidget>(f->console(), "Play"))->actions().front()->trigger();
    QVERIFY(f->playAlong().learning());
    QTest::keyClick(f.get(), Qt::Key_Escape);
    QVERIFY(!f->playAlong().learning());
    QVERIFY(f->statusBar()->currentMessage().isEmpty());
    Feed(*f, Controller(0, 30, 64));
    QVERIFY(f->playAlong().Mappings().empty());
  }

  // Arm arms its track and disarms another; the window's shortcut arms the focused track and is
  // listed among the shortcuts.
  void armButtonAndShortcutArmOneTrack() {
    auto f = TestFrame(output_);
    QVERIFY(f->trackList()->AddTrack());
    auto* arm0 = OnTrack<QPushButton>(f->trackList()->panel(0), "Arm");
    auto* arm1 = OnTrack<QPushButton>(f->trackList()->panel(1), "Arm");
    QVERIFY(arm0 && arm1);
    QVERIFY(arm0->isCheckable() && !arm0->toolTip().isEmpty());
    arm0->click();
    QCOMPARE(f->playAlong().armed(), 0);
    QVERIFY(arm0->isChecked());
    arm1->click();
    QCOMPARE(f->playAlong().armed(), 1);
    QVERIFY(!arm0->isChecked() && arm1->isChecked());
    arm1->click();
    QCOMPARE(f->playAlong().armed(), -1);

    OnTrack<QScrollBar>(f->trackList()->panel(0), "Volume")->setFocus();
    QTest::keyClick(f.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f->playAlong().armed(), 0);
    QVERIFY(arm0->isChecked());
    QTest::keyClick(f.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f->playAlong().armed(), -1);
    bool listed = false;
    for (const auto& [command, keys] : ShortcutRows(*f->menuBar()))
      listed = listed || (command == "MIDI > Arm Focused Track" && keys == QKeySequence("Ctrl+Shift+A").toString(QKeySequence::NativeText));
    QVERIFY(listed);
  }

  // The chord held on the chord channel shows in the console's harmony view, named as played,
  // and goes when the keys are released (no latch); the player refits the notes it has taken to
  // the same chord.
  void harmonyViewShowsThePlayedChord() {
    auto f = TestFrame(output_, QString(), false);
    QVERIFY(f->console()->player().liveChord() == &f->model().liveChord());
    Find(f->playAlongMenu()->harmonyMenu(), "&Chord Channel")->trigger();
    HarmonyView* view = f->console()->harmonyView();
    QVERIFY(view->playedChord().isEmpty());
    for (int key : {57, 60, 64}) Feed(*f, NoteOn(15, key));
    QVERIFY(!view->playedChord().isEmpty());
    QCOMPARE(view->playedChord(), QString::fromStdString(f->playAlong().playedChordName()));
    QCOMPARE(view->accessibleDescription(), "Played: " + view->playedChord());
    for (int key : {57, 60, 64}) Feed(*f, {0, 0x8F, static_cast<uint8_t>(key), 0});
    QVERIFY(view->playedChord().isEmpty());
  }

  // The light is lit from the look after the count moves, for its moment, then dark again.
  void activityLightLightsWhileMessagesCome() {
    auto f = TestFrame(output_, QString(), false);
    QCOMPARE(f->activityLight()->accessibleName(), "MIDI input");
    QVERIFY(f->statusBar()->isAncestorOf(f->activityLight()));
    ActivityLight light;
    uint64_t count = 5;
    light.Watch([&count] { return count; });
    light.Poll(1000);
    QVERIFY(!light.lit());
    count += 3;
    light.Poll(1010);
    QVERIFY(light.lit());
    light.Poll(1010 + ActivityLight::kLitMs - 1);
    QVERIFY(light.lit());
    ++count;  // more comes: lit again from now
    light.Poll(1200);
    light.Poll(1200 + ActivityLight::kLitMs - 1);
    QVERIFY(light.lit());
    light.Poll(1200 + ActivityLight::kLitMs);
    QVERIFY(!light.lit());
  }

  // Clock never goes back to the client it comes from: same client of the same server only.
  void sameMidiClientTellsAClockLoop() {
    const struct {
      const char* output;
      const char* input;
      bool same;
    } cases[] = {
        {"Drum Machine:Port 1", "Drum Machine:Port 2", true},
        {"JACK: hydrogen:midi_out", "JACK: hydrogen:midi_in", true},
        {"JACK: hydrogen:out", "hydrogen:out", false},  // ALSA and JACK are other worlds
        {"Drum Machine:Port 1", "Keyboard:Port 1", false},
        {"Built-in synthesizer (FluidSynth)", "", false},
        {"VELK output", "VELK output", false},  // names no client of another program
        {"", "", false},
    };
    for (const auto& c : cases) QVERIFY2(SameMidiClient(c.output, c.input) == c.same, c.input);
  }

  // Select Input: None first, the current source chosen; OK gives the row chosen.
  void inputDialogGivesTheSourceChosen() {
    const std::vector<std::string> sources = {"Keys:Out", "JACK: daw:midi_out"};
    CInputDlg dialog(sources, "JACK: daw:midi_out");
    QCOMPARE(dialog.list()->count(), 3);
    QCOMPARE(dialog.list()->item(0)->text(), "None");
    QCOMPARE(dialog.list()->currentRow(), 2);
    dialog.list()->setCurrentRow(1);
    dialog.accept();
    QCOMPARE(dialog.chosen(), "Keys:Out");
    CInputDlg none(sources, "Keys:Out");
    none.list()->setCurrentRow(0);
    none.accept();
    QCOMPARE(none.chosen(), "");
  }

  // Controller Map lists what is learned, by the controls' names; Forget and Forget All take it
  // away and say so.
  void controllerMapForgets() {
    auto f = TestFrame(output_, QString(), false);
    QVERIFY(f->trackList()->AddTrack());
    f->learning()->MenuFor(Named<QWidget>(f->console(), "Tempo bar"))->actions().front()->trigger();
    Feed(*f, Controller(0, 21, 10));
    f->learning()->MenuFor(OnTrack<QWidget>(f->trackList()->panel(1), "Volume"))->actions().front()->trigger();
    Feed(*f, Controller(0, 22, 10));
    int changes = 0;
    CControllerMapDlg dialog(f->playAlong(), [&](const ControlTarget& t) { return ControlName(f->model(), t); },
                             [&] { ++changes; });
    QCOMPARE(dialog.list()->count(), 2);
    QStringList rows;
    for (int r = 0; r < 2; ++r) rows << dialog.list()->item(r)->text();
    QVERIFY2(rows.filter(QRegularExpression("^Tempo: .+")).size() == 1, qPrintable(rows.join('|')));
    const QString volume = QString("Track %1 Volume: ").arg(f->model().settings(1).channel);
    QVERIFY2(rows.filter(volume).size() == 1, qPrintable(rows.join('|')));
    dialog.list()->setCurrentRow(0);
    dialog.ForgetSelected();
    QCOMPARE(dialog.list()->count(), 1);
    QCOMPARE(f->playAlong().Mappings().size(), size_t{1});
    dialog.ForgetAll();
    QCOMPARE(dialog.list()->count(), 0);
    QVERIFY(f->playAlong().Mappings().empty());
    QCOMPARE(changes, 2);
  }
};

QTEST_MAIN(PlayAlongTest)
#include "play_along_test.moc"

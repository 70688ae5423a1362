// SPDX-License-Identifier: GPL-3.0-or-later
// The track panel for people who work from the keyboard or with a screen reader, and on a small
// screen: the Tab order, each control worked by its keys, typed values, names and descriptions,
// and a lane that takes the width the list gives.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageService.h"
#include "composition/CompositionModel.h"
#include "tests/ui/NamedControls.h"
#include "transport/Player.h"
#include "ui/BrushTable.h"
#include "ui/FocusKeys.h"
#include "ui/NoteLaneView.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"
#include "ui/TrackPanelHost.h"

namespace velk {
namespace {

class RecordingOutput : public NullMidiOutput {
 public:
  int SendEvent(int status, int data1, int data2) override {
    sent.push_back({status, data1, data2});
    return kMidiOk;
  }
  std::vector<std::array<int, 3>> sent;
};

// One track in a model, shown by a panel in a window of its own that, like the frame, plays and
// stops on Space.
class Host : public TrackPanelHost, public CompositionObserver {
 public:
  Host() : player(output) {
    player.SetRestartPause(std::chrono::milliseconds(0));
    model.AddTrack();
    model.AddObserver(this);
    panel = new CTrackDlg(*this, 0, &window);
    window.resize(panel->size());
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), &window);
    QObject::connect(space, &QShortcut::activated, [this] { ++spacePlays; });
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
  }
  ~Host() override { model.RemoveObserver(this); }

  CompositionModel& Model() override { return model; }
  const BrushTable& Brushes() const override { return brushes; }
  CPlayer& Player() override { return player; }
  void MoveTrackUp(int) override { log.push_back("up"); }
  void MoveTrackDown(int) override { log.push_back("down"); }
  void DeleteTrack(int) override { log.push_back("delete"); }
  int ArmedTrack() const override { return armed; }
  void ArmTrack(int track, bool on) override { armed = on ? track : -1; }
  void TrackChanged(int) override { panel->ShowTrack(); }

  template <typename T = QWidget>
  T* Control(const char* what) const {
    T* control = OnTrack<T>(panel, QString::fromLatin1(what));
    if (!control) qFatal("no control %s", what);
    return control;
  }
  const TrackSettings& settings() const { return model.State(0).settings; }

  MessageRecorder messages;
  CompositionModel model;
  RecordingOutput output;
  CPlayer player;
  BrushTable brushes;
  QWidget window;
  CTrackDlg* panel = nullptr;
  int spacePlays = 0;
  std::vector<std::string> log;
  int armed = -1;  // the track the Arm buttons asked for
};

QString What(const QWidget* w) {
  return w ? w->accessibleName().section(' ', 2) : QStringLiteral("(none)");
}

}  // namespace

class PanelKeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void tabWalksThePanelAndEveryControlAnswersItsKeys();
  void spacePlaysOnlyWhereTheFocusHasNoUseForIt();
  void slidersTakeTypedValues();
  void programBoxChangesOnceTheNumberIsTyped();
  void fullSeedBoxRefusesAtTheCursor();
  void namesAndDescriptionsFollowTheTrack();
  void laneTakesTheWidthTheListGives();
};

void PanelKeyboardTest::tabWalksThePanelAndEveryControlAnswersItsKeys() {
  Host h;
  const TrackSettings& s = h.settings();
  struct Step {
    const char* what;
    std::function<void(QWidget*)> keys;
    std::function<bool()> changed;  // what the keys did to the track
  };
  auto press = [](int key) { return [key](QWidget* w) { QTest::keyClick(w, Qt::Key(key)); }; };
  int before = 0;
  auto slider = [&](int k) {
    // Up raises a value; a value already at the top is lowered instead.
    return Step{nullptr,
                [&, k](QWidget* w) {
                  before = s.sliders[static_cast<size_t>(k)];
                  QTest::keyClick(w, before == 0 ? Qt::Key_Down : Qt::Key_Up);
                },
                [&, k] {
                  const int after = s.sliders[static_cast<size_t>(k)];
                  return before == 0 ? after == 1 : after == before - 1;
                }};
  };
  std::vector<Step> steps = {
      {"Program", press(Qt::Key_Up), [&] { return s.program == 1; }},
      {"Program number", [](QWidget* w) { QTest::keyClicks(w, "45"); QTest::keyClick(w, Qt::Key_Return); },
       [&] { return s.program == 44; }},
      {"First range", press(Qt::Key_Up), [&] { return s.firstRange == 85; }},
      {"Second range", press(Qt::Key_PageUp), [&] { return s.secondRange == 36; }},
      {"Seed", [](QWidget* w) { QTest::keyClicks(w, "C D E"); }, [&] { return h.model.seedText(0) == "C D E"; }},
      {"Prepare seed", press(Qt::Key_Return), [&] { return s.weightsInUse == 3; }},
      {"Clear weights", press(Qt::Key_Space), [&] { return s.sliders[kSliderWeight0] == 0; }},
      {"Normalize weights",
       [&](QWidget* w) {
         h.model.SetSlider(0, WeightSlider(1), 50);  // weights 100 and 50: too much
         QTest::keyClick(w, Qt::Key_Return);
       },
       [&] { return 100 - s.sliders[kSliderWeight0] + 100 - s.sliders[WeightSlider(1)] == 100; }},
      {"Auto normalize", press(Qt::Key_Space), [&] { return s.autoNormalize; }},
  };
  steps.push_back(slider(kSliderVol));
  steps.back().what = "Volume";
  const std::vector<Step> options = {
      {"Mute", press(Qt::Key_Space), [&] { return s.mute; }},
      {"Solo", press(Qt::Key_Space), [&] { return h.model.soloed(0) && h.model.TrackMuted(0); }},
      {"Arm", press(Qt::Key_Space), [&] { return h.armed == 0; }},
      {"Bar Bound", press(Qt::Key_Space), [&] { return s.barBound; }},
      {"Seed Loop", press(Qt::Key_Space), [&] { return s.seedLoop; }},
      {"Raw Feedback", press(Qt::Key_Space), [&] { return !s.rawFeedback; }},
      {"Move Up", press(Qt::Key_Return), [&] { return h.log.back() == "up"; }},
      {"Move Down", press(Qt::Key_Space), [&] { return h.log.back() == "down"; }},
      {"Delete Track", press(Qt::Key_Return), [&] { return h.log.back() == "delete"; }},
  };
  steps.insert(steps.end(), options.begin(), options.end());
  static const char* const kSliders[] = {"Chord bias",     "Meter bias",      "Pitch offset",
                                         "Pitch noise",    "Duration offset", "Duration noise",
                                         "Velocity offset", "Velocity noise"};
  for (int k = kSliderH; k < kSliderCount; ++k) {
    steps.push_back(slider(k));
    static std::vector<QByteArray> names;
    names.push_back(k < kParameterSliderCount ? QByteArray(kSliders[k - kSliderH])
                                              : "Weight " + QByteArray::number(k - kSliderWeight0));
    steps.back().what = names.back().constData();
  }

  h.Control("Program")->setFocus();
  for (const Step& step : steps) {
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(What(focus), QString::fromLatin1(step.what));
    h.model.SetModified(false);
    step.keys(focus);
    QVERIFY2(step.changed(), step.what);
    // The audition Prepare starts is over before the list commands, which wait for a stop.
    if (h.player.playing()) h.player.Stop();
    // Prepare, once pressed, is disabled until the seed changes: Qt has moved the focus on.
    if (QApplication::focusWidget() == focus) QTest::keyClick(focus, Qt::Key_Tab);
  }
  // The buttons' and boxes' keys were theirs: the window's Space never fired.
  QCOMPARE(h.spacePlays, 0);
  // Past weight 15 Tab comes round to the program bar: the panel holds no other stop (no value
  // box, label or lane).
  QCOMPARE(What(QApplication::focusWidget()), QString("Program"));
  // Mnemonics are unique within the panel.
  QStringList letters;
  for (QAbstractButton* b : h.panel->findChildren<QAbstractButton*>()) {
    const int amp = static_cast<int>(b->text().indexOf('&'));
    QVERIFY2(amp >= 0, qPrintable(b->text()));
    letters << b->text().mid(amp + 1, 1).toLower();
  }
  letters.removeDuplicates();
  QCOMPARE(letters.size(), h.panel->findChildren<QAbstractButton*>().size());
}

void PanelKeyboardTest::spacePlaysOnlyWhereTheFocusHasNoUseForIt() {
  Host h;
  QWidget* mute = h.Control("Mute");
  mute->setFocus();
  QTest::keyClick(mute, Qt::Key_Space);
  QVERIFY(h.settings().mute);
  QCOMPARE(h.spacePlays, 0);
  QWidget* bar = h.Control("Volume");
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Space);
  QCOMPARE(h.spacePlays, 1);
  QVERIFY(!WantsSpace(bar));
  QVERIFY(WantsSpace(mute));
  QVERIFY(WantsSpace(h.Control("Seed")));
  QVERIFY(!WantsSpace(h.Control("Volume value")));  // at rest it reads as a label
  QVERIFY(!WantsSpace(nullptr));
}

void PanelKeyboardTest::slidersTakeTypedValues() {
  Host h;
  auto* bar = h.Control<QScrollBar>("Volume");
  auto* box = h.Control<QLineEdit>("Volume value");
  QCOMPARE(box->focusPolicy(), Qt::ClickFocus);  // no Tab stop
  QVERIFY(box->isReadOnly());

  // A digit on the bar opens its box; Return sets the value and gives the bar the focus back.
  bar->setFocus();
  QTest::keyClicks(bar, "7");
  QVERIFY(box->hasFocus() && !box->isReadOnly());
  QTest::keyClicks(box, "5");
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(h.settings().volume(), 75);
  QCOMPARE(bar->value(), 25);
  QCOMPARE(box->text(), QString("75"));
  QVERIFY(bar->hasFocus() && box->isReadOnly());

  // Escape puts the value in force back.
  QTest::keyClicks(bar, "3");
  QTest::keyClick(box, Qt::Key_Escape);
  QCOMPARE(h.settings().volume(), 75);
  QCOMPARE(box->text(), QString("75"));

  struct Typed {
    const char* what;
    const char* text;
    int position;  // what the slider holds afterwards
    const char* shown;
  };
  const Typed cases[] = {
      {"Volume", "250", 0, "100"},              // beyond the scale: its end
      {"Volume", "loud", 0, "100"},             // no number: refused, nothing changes
      {"Pitch offset", "-50", 100, "-50.00"},
      {"Pitch offset", "12", 26, "11.52"},      // the nearest value the bar can hold
      {"Weight 3", "40 %", 60, "40"},
  };
  for (const Typed& c : cases) {
    auto* valueBox = h.Control<QLineEdit>((std::string(c.what) + " value").c_str());
    // Opened by a double-click, typed over, and left for the next control: leaving commits.
    QTest::mouseDClick(valueBox, Qt::LeftButton);
    QVERIFY2(!valueBox->isReadOnly(), c.what);
    valueBox->selectAll();
    QTest::keyClicks(valueBox, c.text);
    h.Control("Mute")->setFocus();
    const int k = c.what == std::string("Volume") ? kSliderVol
                  : c.what == std::string("Pitch offset") ? kSliderPC : WeightSlider(3);
    QCOMPARE(h.settings().sliders[static_cast<size_t>(k)], c.position);
    QCOMPARE(valueBox->text(), QString::fromLatin1(c.shown));
  }
}

void PanelKeyboardTest::programBoxChangesOnceTheNumberIsTyped() {
  Host h;
  auto* box = h.Control<QLineEdit>("Program number");
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, "45");
  QVERIFY(h.output.sent.empty());  // no program 4 on the way
  QCOMPARE(h.settings().program, 0);
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(h.settings().program, 44);
  QCOMPARE(h.output.sent.size(), size_t{1});
  QCOMPARE(h.output.sent[0][1], 44);

  // Erased and left empty: no piano, no message, and the box shows the program in force again.
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  QCOMPARE(box->text(), QString());
  h.Control("Mute")->setFocus();
  QCOMPARE(h.settings().program, 44);
  QCOMPARE(box->text(), QString("45"));
  QVERIFY(h.messages.messages().empty());
  QCOMPARE(h.output.sent.size(), size_t{1});
}

void PanelKeyboardTest::fullSeedBoxRefusesAtTheCursor() {
  Host h;
  auto* seed = h.Control<QPlainTextEdit>("Seed");
  const QString full = QString(250, 'C') + "DEFGA";
  seed->setPlainText(full);
  seed->setFocus();
  QTextCursor cursor = seed->textCursor();
  cursor.setPosition(10);
  seed->setTextCursor(cursor);

  QTest::keyClicks(seed, "x");
  QCOMPARE(seed->toPlainText(), full);
  QCOMPARE(seed->textCursor().position(), 10);

  // A paste is cut where the box is full, and the cursor stays after what was taken.
  seed->setPlainText(QString(250, 'C'));
  cursor = seed->textCursor();
  cursor.setPosition(5);
  seed->setTextCursor(cursor);
  seed->insertPlainText("DEFGABC");
  QCOMPARE(seed->toPlainText(), QString(5, 'C') + "DEFGA" + QString(245, 'C'));
  QCOMPARE(seed->textCursor().position(), 10);
  QCOMPARE(QString::fromLatin1(h.model.seedText(0).c_str()), seed->toPlainText());
}

void PanelKeyboardTest::namesAndDescriptionsFollowTheTrack() {
  Host h;
  // Every control that takes the focus is named for its track, once in the panel.
  QStringList names;
  for (QWidget* w : h.panel->findChildren<QWidget*>()) {
    if (w->focusPolicy() == Qt::NoFocus || w->parentWidget() != h.panel) continue;
    if (w == h.panel->laneView()) continue;
    QVERIFY2(w->accessibleName().startsWith("Track 0 "), qPrintable(w->metaObject()->className()));
    names << w->accessibleName();
  }
  QCOMPARE(names.size(), 18 + 2 * kSliderCount);
  names.removeDuplicates();
  QCOMPARE(names.size(), 18 + 2 * kSliderCount);

  // Values in musical terms, kept current.
  auto* volume = h.Control("Volume");
  QCOMPARE(volume->accessibleDescription(), QString("100 %"));
  QCOMPARE(h.Control("Pitch noise")->accessibleDescription(), QString("1.69 semitones"));
  QCOMPARE(h.Control("Program")->accessibleDescription(), QString("1, Acoustic Grand Piano"));
  QCOMPARE(h.Control("First range")->accessibleDescription(), QString("C 7"));
  h.model.SetSlider(0, kSliderVol, 30);
  h.model.SetProgram(0, 40);
  QCOMPARE(volume->accessibleDescription(), QString("70 %"));
  QCOMPARE(h.Control("Program number")->accessibleDescription(), QString("41, Violin"));
  // What a button or box does is its description: the Seed Loop says what the guide says.
  QVERIFY(h.Control("Seed Loop")->accessibleDescription().contains("variation of the seed"));

  // A track given another channel is called by it.
  h.model.SetChannel(0, 5);
  QCOMPARE(volume->accessibleName(), QString("Track 5 Volume"));
  QCOMPARE(h.Control("Mute")->accessibleName(), QString("Track 5 Mute"));
}

void PanelKeyboardTest::laneTakesTheWidthTheListGives() {
  MessageRecorder messages;
  CompositionModel model;
  RecordingOutput output;
  CPlayer player(output);
  BrushTable brushes;
  CTrackListView list(model);
  TrackListLinks links;
  links.brushes = &brushes;
  links.player = &player;
  list.Attach(std::move(links));
  model.AddTrack();
  model.AddTrack();
  const int minimum = CTrackDlg::MinimumWidth(list.font());
  // A 1280 pixel screen (or 1920 at 150 %) holds the panel, the list's frame and its scroll bar.
  const int listWidth = minimum + 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width();
  QVERIFY2(listWidth <= 1280, qPrintable(QString::number(listWidth)));

  list.resize(minimum + 400, 600);
  list.show();
  QCoreApplication::processEvents();
  for (int i = 0; i < list.count(); ++i) {
    CTrackDlg* panel = list.panel(i);
    QCOMPARE(panel->width(), list.viewport()->width());
    QCOMPARE(panel->laneView()->geometry().right(), panel->width() - 5);
    QVERIFY(panel->laneView()->width() > 400);
  }
  QVERIFY(!list.horizontalScrollBar()->isVisible());

  // Narrower than the controls: the panel keeps its minimum and the list scrolls sideways.
  list.resize(minimum / 2, 600);
  QCoreApplication::processEvents();
  QCOMPARE(list.panel(0)->width(), minimum);
  QCOMPARE(list.panel(0)->laneView()->width(), 64);
  QVERIFY(list.horizontalScrollBar()->maximum() > 0);
}

}  // namespace velk

QTEST_MAIN(velk::PanelKeyboardTest)
#include "panel_keyboard_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The track panel through its real widgets: the controls a user clicks and scrolls, and the
// setters the list and the file loader use.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageService.h"
#include "engine/TrackGenerator.h"
#include "transport/Player.h"
#include "transport/PlayerTracks.h"
#include "ui/BrushTable.h"
#include "ui/DialogUnits.h"
#include "draw/ContrastColours.h"
#include "ui/TrackDlg.h"
#include "ui/NoteLaneView.h"
#include "ui/TrackPanelHost.h"
#include "composition/CompositionModel.h"
#include "tests/ui/NamedControls.h"
#include "composition/Names.h"
#include "composition/SliderScales.h"

namespace velk {
namespace {

using Event = std::array<int, 3>;

// An output that keeps every event sent to it, in order, and counts calls to Play; tests compare
// `sent` with the program changes they expect and read `plays` to see that nothing was played.
class RecordingOutput : public NullMidiOutput {
 public:
  // Each status and data pair is stored as one triple, and kMidiOk is returned so the player takes
  // the send as having worked.
  int SendEvent(int status, int data1, int data2) override {
    sent.push_back({status, data1, data2});
    return kMidiOk;
  }
  int Play() override {
    ++plays;
    return kMidiOk;
  }
  std::vector<Event> sent;
  int plays = 0;
};

// A host whose model holds one track, the panel's. It logs the list edits asked of it and notes
// whether the composition holds unsaved changes.
class FakeHost : public TrackPanelHost, public CompositionObserver {
 public:
  // `output` is declared before `player`, so it is already constructed when the player receives it
  // here; keep that member order.
  FakeHost() : player(output) {
    player.SetRestartPause(std::chrono::milliseconds(0));
    // The one track the panel stands for; Rig's panel takes index 0 on it.
    model.AddTrack();
    model.AddObserver(this);
    // Clearing the flag after adding the track and registering drops the mark AddTrack left, so a
    // host starts unmodified.
    model.SetModified(false);
  }
  // The model is a member and is destroyed only after this body runs, so the observer is removed
  // while both still exist.
  ~FakeHost() override { model.RemoveObserver(this); }

  CompositionModel& Model() override { return model; }
  const BrushTable& Brushes() const override { return brushes; }
  CPlayer& Player() override { return player; }
  void MoveTrackUp(int channel) override { log.push_back("up " + std::to_string(channel)); }
  void MoveTrackDown(int channel) override { log.push_back("down " + std::to_string(channel)); }
  void DeleteTrack(int channel) override { log.push_back("delete " + std::to_string(channel)); }
  // `modified` is a copy of the model's flag, taken at each history change; tests read it rather
  // than asking the model.
  void HistoryChanged() override { modified = model.modified(); }
  // As the track list does: the panel shows what the model now holds.
  void TrackChanged(int) override {
    // `shown` stays null until a test or Rig points it at a panel, so changes made while the panel
    // is being built are not echoed back into it.
    if (shown) shown->ShowTrack();
  }
  CTrackDlg* shown = nullptr;

  // Clears the model's mark, the list-edit log and the recorded events, but not `plays` and not
  // the messages, which tests clear on their own where needed.
  void Reset() {
    model.SetModified(false);
    log.clear();
    output.sent.clear();
  }

  CompositionModel model;
  RecordingOutput output;
  CPlayer player;
  BrushTable brushes;
  bool modified = false;
  std::vector<std::string> log;
};

// The transport's view of a list in which the panel sits at every index, so that whichever index
// the panel names is the panel itself.
class PanelTracks : public PlayerTracks {
 public:
  // `count` is only what TrackCount reports; every index maps to the same panel for channel,
  // program, volume, mute and generator.
  PanelTracks(CTrackDlg& panel, int count) : panel_(panel), count_(count) {}
  int TrackCount() const override { return count_; }
  int TrackChannel(int) const override { return panel_.channel(); }
  int TrackProgram(int) const override { return panel_.program(); }
  int TrackVolume(int) const override { return panel_.volume(); }
  bool TrackMuted(int) const override { return panel_.mute(); }
  CTrackGenerator& TrackGenerator(int) override { return panel_.generator(); }
  // Each index the transport applies is logged before the panel applies its settings; the prepare
  // test expects exactly the panel's own index.
  bool ApplySettings(int i) override {
    applied.push_back(i);
    return panel_.ApplySettings();
  }
  void EnableTrackEditing(bool enable) override { panel_.EnableTrackEditing(enable); }
  std::vector<int> applied;

 private:
  CTrackDlg& panel_;
  int count_;
};

// A new panel on a fake host, with the marks its creation left cleared.
struct Rig {
  // The panel is built before this body, so Reset here wipes the program change, marks and log
  // entries its construction left behind.
  Rig() {
    host.shown = &panel;
    host.Reset();
  }
  // Declared first, so it is constructed before the host and panel and is in place for any message
  // they raise.
  MessageRecorder messages;
  FakeHost host;
  // Must stay after `host`, which it is built on and which has to exist first.
  CTrackDlg panel{host, 0};
};

// Looks a control up by the name it carries on the track first, then by its accessible
// description, which is how labels are found; a missing name ends the whole run through qFatal
// rather than failing one check.
template <typename T>
T* Child(const QWidget& panel, const char* name) {
  T* child = OnTrack<T>(&panel, QString::fromLatin1(name));
  if (!child) child = Described<T>(&panel, QString::fromLatin1(name));  // a label
  if (!child) qFatal("the panel has no control named %s", name);
  return child;
}

// What a screen reader calls slider k.
QString SliderName(int k) {
  // The order of these names must match the slider indices of the parameter sliders; any index
  // from kParameterSliderCount on is a weight named "Weight" plus k - kSliderWeight0. k is
  // expected to lie in 0..kSliderCount-1.
  static const char* const kNames[] = {"Volume",          "Chord bias",     "Meter bias",
                                       "Pitch offset",    "Pitch noise",    "Duration offset",
                                       "Duration noise",  "Velocity offset", "Velocity noise"};
  return k < kParameterSliderCount ? QString::fromLatin1(kNames[k])
                                   : QStringLiteral("Weight %1").arg(k - kSliderWeight0);
}

QScrollBar* SliderBar(const QWidget& panel, int k) {
  // The name is converted to Latin-1 because Child takes a plain char string.
  return Child<QScrollBar>(panel, SliderName(k).toLatin1().constData());
}
QLineEdit* SliderValueBox(const QWidget& panel, int k) {
  // Each value box is named after its slider with " value" appended, for example "Volume value".
  return Child<QLineEdit>(panel, (SliderName(k) + " value").toLatin1().constData());
}
QString SliderValueText(const QWidget& panel, int k) {
  return SliderValueBox(panel, k)->text();
}

// The first count weights as their value boxes show them; a weight whose box, bar and settings
// disagree reads as -1.
std::vector<int> Weights(const CTrackDlg& panel, int count) {
  std::vector<int> values;
  for (int j = 0; j < count; ++j) {
    // A weight's bar stands upside down: position p shows 100 - p, so a box reading "30" agrees
    // only with a bar at 70 and a stored slider value of 70.
    const int k = WeightSlider(j);
    const int shown = SliderValueText(panel, k).toInt();
    const bool agree = SliderBar(panel, k)->value() == 100 - shown &&
                       panel.settings().sliders[static_cast<size_t>(k)] == 100 - shown;
    // A -1 lets a compared vector fail when a normalisation updated only one of box, bar and
    // settings.
    values.push_back(agree ? shown : -1);
  }
  return values;
}

void SetWeights(CTrackDlg& panel, const std::vector<int>& values) {
  // Weight v is written as position 100 - v through the loader's setter, the same path a file
  // takes; weights past the end of the list are left as they are.
  for (size_t j = 0; j < values.size(); ++j)
    panel.SetSliderPosition(WeightSlider(static_cast<int>(j)), 100 - values[j]);
}

// The colour a bar's groove shows on screen, read away from its thumb. Grabbed through the panel:
// a bar grabbed alone gets its window brush painted behind it, which would hide a bar that
// draws no colour of its own.
QColor GrooveColour(QScrollBar* bar) {
  // The bar's rectangle is grabbed from its parent so the panel's painting around it is what is
  // read.
  const QImage image = bar->parentWidget()->grab(bar->geometry()).toImage();
  // For a 0..100 bar at value 12, 12 < 50, so the sample is taken at three quarters of the height;
  // at 50 or more it is taken at one quarter, on the side away from the thumb.
  const bool thumbInUpperHalf = bar->value() < (bar->maximum() + bar->minimum()) / 2;
  return image.pixelColor(image.width() / 2,
                          thumbInUpperHalf ? image.height() * 3 / 4 : image.height() / 4);
}

// The explicit length means the view need not be null-terminated; each byte becomes one Latin-1
// character.
QString QText(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// Brush table slots the tests expect for a weight bar that is not in use and for one that is.
constexpr int kSlotWeightUnused = 2;
constexpr int kSlotWeightInUse = 6;

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its namesake runs once
// per row.
class TrackPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void newPanelShowsItsDefaults();
  void controlsSitWhereTheLayoutPutsThem();
  void programBox_data();
  void programBox();
  void programBar_data();
  void programBar();
  void rangeBarsCrossWithoutSwapping();
  void rangeBarsStopAtTheirEnds();
  void sliderScrollCommands_data();
  void sliderScrollCommands();
  void draggingAThumbWritesAtEveryStep();
  void autoNormalizesAroundTheMovedWeight();
  void normalizeAndClearButtons();
  void optionBoxesDriveTheirFlags();
  void prepareAuditionsTheSeedAlone();
  void prepareWithABadOrEmptySeedPlaysNothing();
  void trackEditingButtons();
  void loaderSetters();
  void valuesFromADamagedFileStayInRange();
  void trackLabelColourByChannel_data();
  void trackLabelColourByChannel();
  void sliderBarsShowTheirColours_data();
  void sliderBarsShowTheirColours();
};

void TrackPanelTest::newPanelShowsItsDefaults() {
  // Built by hand instead of through Rig, because Rig's Reset would erase exactly the marks and
  // events this test checks that construction did not leave.
  MessageRecorder messages;
  FakeHost host;
  CTrackDlg panel(host, 0);
  host.shown = &panel;

  // Filling the controls is no edit: nothing is marked and no instrument hears anything.
  QVERIFY(!host.modified);
  QVERIFY(host.output.sent.empty());
  QVERIFY(messages.messages().empty());

  // Programs are 0-based inside and shown 1-based, so program 0 reads "1" in the box while the bar
  // sits at 0.
  QCOMPARE(Child<QLineEdit>(panel, "Program number")->text(), QString("1"));
  QCOMPARE(Child<QLabel>(panel, "Instrument")->text(), QString("Acoustic Grand Piano"));
  QCOMPARE(Child<QScrollBar>(panel, "Program")->value(), 0);
  QCOMPARE(Child<QLabel>(panel, "Highest note")->text(), QString("C 7"));
  QCOMPARE(Child<QLabel>(panel, "Lowest note")->text(), QString("C 2"));
  // The first range bar starts on the high note, 84, and the second on the low note, 24, matching
  // the generator's pitches.
  QCOMPARE(Child<QScrollBar>(panel, "First range")->value(), 84);
  QCOMPARE(Child<QScrollBar>(panel, "Second range")->value(), 24);
  QCOMPARE(panel.generator().lowPitch, 24);
  QCOMPARE(panel.generator().highPitch, 84);

  for (const char* id : {"Mute", "Bar Bound", "Seed Loop", "Auto normalize"}) QVERIFY(!Child<QCheckBox>(panel, id)->isChecked());
  // Raw Feedback is the one option box that starts checked, in step with the generator's flag.
  QVERIFY(Child<QCheckBox>(panel, "Raw Feedback")->isChecked());
  QVERIFY(panel.generator().rawFeedback);
  // Prepare starts disabled: there is no seed text to prepare.
  QVERIFY(!Child<QPushButton>(panel, "Prepare seed")->isEnabled());
  for (const char* id : {"Move Up", "Move Down", "Delete Track"}) QVERIFY(Child<QPushButton>(panel, id)->isEnabled());

  // One expected text for every slider index, the parameter sliders first and then the weights;
  // the list needs kSliderCount entries, since it is indexed up to that bound.
  const QStringList shown = {"100", "50", "40", "0.00", "1.69", "0.00", "1.69", "0.00", "1.69",
                             "100", "0",  "0",  "0",    "0",    "0",    "0",    "0",    "0",
                             "0",   "0",  "0",  "0",    "0",    "0",    "0"};
  const auto positions = DefaultSliderPositions();
  for (int k = 0; k < kSliderCount; ++k) {
    // A weight shows 100 - position, so weight 0 reads "100" and every other weight "0" at the
    // default positions.
    QCOMPARE(SliderValueText(panel, k), shown[k]);
    QCOMPARE(SliderBar(panel, k)->value(), positions[static_cast<size_t>(k)]);
    // Values change only through the bars and the setters, never by typing into a box.
    QVERIFY(SliderValueBox(panel, k)->isReadOnly());
  }
  QCOMPARE(panel.volume(), 100);
  // With no seed prepared no weight is in use, so every weight bar below must carry the unused
  // colour.
  QCOMPARE(panel.settings().weightsInUse, 0);
  QCOMPARE(panel.seedList().count(), 0);
  for (int j = 0; j < kWeightSliderCount; ++j) {
    QCOMPARE(SliderBar(panel, WeightSlider(j))->palette().window().color(),
             host.brushes.Color(kSlotWeightUnused));
  }

  // The panel's background, behind every label and box.
  const QImage image = panel.grab().toImage();
  // Sampled three pixels left of the note lane, a point no control is expected to cover.
  QCOMPARE(image.pixelColor(panel.laneView()->x() - 3, 20),
           host.brushes.Color(BrushTable::kTrackBackground));
}

void TrackPanelTest::controlsSitWhereTheLayoutPutsThem() {
  Rig rig;
  // Converts dialog units to pixels for the panel's font; every expected rectangle below is given
  // in those units.
  const DialogUnits du(rig.panel.font());
  // 140 units high, taller when the slider labels would not fit otherwise.
  // The controls, then the note lane right after the last of them, and the panel ends with it.
  const QRect lane = rig.panel.laneView()->geometry();
  // QRect::right is the lane's last pixel column, so the panel extends four columns beyond the
  // lane.
  QCOMPARE(rig.panel.width(), lane.right() + 5);
  QCOMPARE(rig.panel.width(), rig.panel.minimumWidth());
  // The static MinimumWidth and PanelHeight must give what the layout gives, so a caller can size
  // a panel from the font alone.
  QCOMPARE(CTrackDlg::MinimumWidth(rig.panel.font()), rig.panel.minimumWidth());
  for (QWidget* w : rig.panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != rig.panel.laneView()) QVERIFY(w->geometry().right() < lane.left());
  // The note lane must start within 60 pixels of the last weight bar.
  QVERIFY(lane.left() - SliderBar(rig.panel, WeightSlider(15))->geometry().right() < 60);
  QVERIFY(rig.panel.height() >= du.Y(140));
  QCOMPARE(CTrackDlg::PanelHeight(rig.panel.font()), rig.panel.height());
  const auto* lastLabel = rig.panel.findChildren<QLabel*>().last();
  QVERIFY(lastLabel->geometry().bottom() < rig.panel.height());

  struct Placed {
    const char* id;
    const char* text;
    QRect units;
  };
  // Each control's rectangle in dialog units and, for buttons and boxes, its text with the & that
  // marks its keyboard shortcut.
  const Placed controls[] = {
      {"Mute", "Mu&te", {45, 29, 32, 8}},          {"Solo", "S&olo", {45, 38, 32, 8}},
      {"Bar Bound", "&Bar Bound", {45, 48, 42, 10}},
      {"Seed Loop", "Seed &Loop", {45, 59, 45, 10}},    {"Raw Feedback", "Ra&w Feedback", {45, 70, 55, 10}},
      {"First range", nullptr, {182, 7, 102, 8}},        {"Second range", nullptr, {182, 15, 102, 8}},
      {"Seed", nullptr, {322, 5, 165, 20}},       {"Prepare seed", "&Prepare", {488, 8, 50, 14}},
      {"Clear weights", "&Clear", {539, 8, 50, 14}},        {"Normalize weights", "&Normalize", {589, 8, 50, 14}},
      {"Auto normalize", "&Auto", {640, 10, 31, 10}},        {"Program", nullptr, {45, 17, 105, 8}},
      {"Move Up", "Move &Up", {44, 89, 50, 14}},      {"Move Down", "Move &Down", {44, 103, 50, 14}},
      {"Delete Track", "Delete Trac&k", {44, 120, 50, 14}}, {"Track", nullptr, {0, 0, 38, 25}},
      {"Program number", nullptr, {135, 5, 16, 12}},        {"Lowest note", nullptr, {286, 15, 19, 8}},
      {"Highest note", nullptr, {286, 8, 19, 8}},         {"Instrument", nullptr, {45, 5, 90, 12}},
  };
  for (const Placed& c : controls) {
    QWidget* widget = Child<QWidget>(rig.panel, c.id);
    const QRect& u = c.units;
    const QRect want = du.Rect(u.x(), u.y(), u.width(), u.height());
    QRect got = widget->geometry();
    // A check box may be wider than its units, to show its whole text; the range bars give up
    // width to the note names beside them, which move right as far as their longest text needs.
    if (qobject_cast<QCheckBox*>(widget) && got.width() >= want.width()) got.setWidth(want.width());
    const QString id = QString::fromLatin1(c.id);
    if ((id == "First range" || id == "Second range") && got.width() <= want.width()) got.setWidth(want.width());
    // For the note names only the top and the height are compared, as their left edge and width
    // depend on the text they hold.
    if (id == "Highest note" || id == "Lowest note") got.moveLeft(want.x()), got.setWidth(want.width());
    QVERIFY2(got == want, c.id);
    // Only rows with a text are buttons; the cast would give null for any other widget.
    if (c.text) QCOMPARE(qobject_cast<QAbstractButton*>(widget)->text(), QString(c.text));
  }

  // No word is cut off or runs into the next, even the longest note name.
  rig.panel.SetRange(127, 126);
  const QList<QLabel*> words = rig.panel.findChildren<QLabel*>();
  for (const QLabel* label : words) {
    // Empty labels and the track label are left out of the width and overlap checks.
    if (label->text().isEmpty() || label->accessibleDescription() == "Track") continue;
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(label->text()));
    // The two note names stack with a unit's overlap, as they always have; their text does not.
    const auto note = [](const QLabel* l) { return l->accessibleDescription() == "Highest note" || l->accessibleDescription() == "Lowest note"; };
    for (const QLabel* other : words)
      if (other != label && !other->text().isEmpty() && !(note(label) && note(other)))
        QVERIFY2(!label->geometry().intersects(other->geometry()),
                 qPrintable(label->text() + " / " + other->text()));
  }
  for (const char* id : {"First range", "Second range"})
    QVERIFY(Child<QWidget>(rig.panel, id)->geometry().right() < Child<QWidget>(rig.panel, "Highest note")->x());

  // Sliders in pixels, from the seed box's height and the Delete Track button's width.
  const int y0 = du.Y(20) + 20;
  const int xH = 2 * du.X(50) + 10;
  std::map<QString, QRect> labels;
  for (QLabel* label : rig.panel.findChildren<QLabel*>()) labels[label->text()] = label->geometry();
  // Columns are 40 pixels apart: weight 0 at xH + 350 and weight 15 at xH + 950 give (950 - 350) /
  // 15 = 40, with a further 15-pixel gap between R at xH + 40 and PC at xH + 95.
  const std::pair<int, int> lefts[] = {{kSliderVol, 25},       {kSliderH, xH},
                                       {kSliderR, xH + 40},    {kSliderPC, xH + 95},
                                       {kSliderVR, xH + 295},  {WeightSlider(0), xH + 350},
                                       {WeightSlider(15), xH + 950}};
  for (const auto& [k, x] : lefts) {
    // Each column is a 38x20 value box, a 40x160 bar 25 pixels lower, and a 40x20 label below the
    // bar at y0 + 185.
    QCOMPARE(SliderValueBox(rig.panel, k)->geometry(), QRect(x, y0, 38, 20));
    QCOMPARE(SliderBar(rig.panel, k)->geometry(), QRect(x, y0 + 25, 40, 160));
    QCOMPARE(SliderBar(rig.panel, k)->orientation(), Qt::Vertical);
    // `labels` is keyed by text, so a later label with the same text replaces an earlier one in
    // the map.
    QCOMPARE(labels[QText(SliderLabel(k))], QRect(x, y0 + 185, 40, 20));
  }
  // "Seed" and "Range" end where their units put them, right-aligned before the box and the bars.
  QCOMPARE(labels["&Seed"].right(), Child<QWidget>(rig.panel, "Seed")->x() - 3);
  QCOMPARE(labels["&Seed"].y(), du.Y(10));
  QVERIFY(labels["Ran&ge"].right() < Child<QWidget>(rig.panel, "First range")->x());
  QVERIFY(labels["Ran&ge"].left() > Child<QWidget>(rig.panel, "Program number")->geometry().right());
}

void TrackPanelTest::programBox_data() {
  QTest::addColumn<QString>("text");
  // Rows map a typed text to the program expected: "0" and letters are accepted as program 0,
  // numbers past 128 or below 0 are refused with a message, and empty or blank text is dropped
  // silently.
  QTest::addColumn<int>("program");  // -1: refused, -2: left as it was, without a word
  QTest::newRow("first") << "1" << 0;
  QTest::newRow("last") << "128" << 127;
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("empty") << "" << -2;
  QTest::newRow("blank") << "  " << -2;
  QTest::newRow("letters") << "abc" << 0;
  QTest::newRow("one past") << "129" << -1;
  QTest::newRow("far past") << "300" << -1;
  QTest::newRow("negative") << "-1" << -1;
}

void TrackPanelTest::programBox() {
  QFETCH(QString, text);
  QFETCH(int, program);
  Rig rig;
  rig.panel.SetChannel(3);
  // Program 9 is shown as "10", the text a refused or empty entry must bring back.
  rig.panel.SetProgram(9);
  rig.host.Reset();

  QLineEdit* box = Child<QLineEdit>(rig.panel, "Program number");
  box->setText(text);
  QCOMPARE(rig.panel.program(), 9);  // nothing before the number is finished
  // Emitted directly, as leaving the box or pressing Enter would, to run the panel's handler for
  // the finished entry.
  emit box->editingFinished();

  if (program == -2) {
    QVERIFY(rig.messages.messages().empty());
    QCOMPARE(rig.panel.program(), 9);
    QCOMPARE(box->text(), QString("10"));
    QVERIFY(rig.host.output.sent.empty());
    QVERIFY(!rig.host.modified);
  } else if (program < 0) {
    QCOMPARE(box->text(), QString("10"));
    QCOMPARE(rig.messages.texts(), std::vector<std::string>{kInvalidInstrumentMessage});
    QCOMPARE(rig.messages.messages()[0].caption, std::string("VELK"));
    QCOMPARE(rig.panel.program(), 9);
    QCOMPARE(Child<QLabel>(rig.panel, "Instrument")->text(), QText(InstrumentName(9)));
    QVERIFY(rig.host.output.sent.empty());
    QVERIFY(!rig.host.modified);
  } else {
    QVERIFY(rig.messages.messages().empty());
    QCOMPARE(rig.panel.program(), program);
    // Exactly one program change, on channel 3, with a zero second data byte.
    QCOMPARE(rig.host.output.sent, (std::vector<Event>{{StatusOf(kProgramChange, 3), program, 0}}));
    QCOMPARE(Child<QLabel>(rig.panel, "Instrument")->text(), QText(InstrumentName(program)));
    QCOMPARE(Child<QScrollBar>(rig.panel, "Program")->value(), program);
    QVERIFY(rig.host.modified);
  }
}

void TrackPanelTest::programBar_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("action");
  QTest::addColumn<int>("program");
  QTest::addColumn<bool>("counted");
  // A line step down at program 0 leaves the program where it is but still marks the composition;
  // only the end-of-scroll row marks nothing.
  QTest::newRow("line right") << 0 << int(QAbstractSlider::SliderSingleStepAdd) << 1 << true;
  QTest::newRow("line left at 0") << 0 << int(QAbstractSlider::SliderSingleStepSub) << 0 << true;
  // A page is ten programs: 30 goes to 20, and 120 plus a page is held at 127.
  QTest::newRow("page left") << 30 << int(QAbstractSlider::SliderPageStepSub) << 20 << true;
  QTest::newRow("page right past the end")
      << 120 << int(QAbstractSlider::SliderPageStepAdd) << 127 << true;
  QTest::newRow("left end") << 64 << int(QAbstractSlider::SliderToMinimum) << 0 << true;
  QTest::newRow("end of scroll") << 64 << int(QAbstractSlider::SliderNoAction) << 64 << false;
}

void TrackPanelTest::programBar() {
  QFETCH(int, start);
  QFETCH(int, action);
  QFETCH(int, program);
  QFETCH(bool, counted);
  Rig rig;
  rig.panel.SetChannel(2);
  rig.panel.SetProgram(start);
  rig.host.Reset();
  QScrollBar* bar = Child<QScrollBar>(rig.panel, "Program");

  // The same call a click on the bar's arrows or track makes, so the panel's real scroll handling
  // runs.
  bar->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));

  QCOMPARE(rig.panel.program(), program);
  QCOMPARE(bar->value(), program);
  QCOMPARE(Child<QLineEdit>(rig.panel, "Program number")->text(), QString::number(program + 1));
  QCOMPARE(Child<QLabel>(rig.panel, "Instrument")->text(), QText(InstrumentName(program)));
  QCOMPARE(rig.host.modified, counted);
  // Once, when the program changed.
  const std::vector<Event> expected = program != start
                                          ? std::vector<Event>{Event{StatusOf(kProgramChange, 2), program, 0}}
                                          : std::vector<Event>{};
  QCOMPARE(rig.host.output.sent, expected);
}

void TrackPanelTest::rangeBarsCrossWithoutSwapping() {
  Rig rig;
  QScrollBar* first = Child<QScrollBar>(rig.panel, "First range");
  QScrollBar* second = Child<QScrollBar>(rig.panel, "Second range");

  // Thumb drags, each a thumb-track action on the real bar.
  first->setSliderPosition(20);
  second->setSliderPosition(90);

  QCOMPARE(first->value(), 20);
  QCOMPARE(second->value(), 90);
  QCOMPARE(rig.panel.generator().lowPitch, 20);
  QCOMPARE(rig.panel.generator().highPitch, 90);
  // Highest note follows whichever bar is higher, here the second at 90, and Lowest note the first
  // at 20.
  QCOMPARE(Child<QLabel>(rig.panel, "Highest note")->text(), QString("F# 7"));
  QCOMPARE(Child<QLabel>(rig.panel, "Lowest note")->text(), QString("Ab 1"));
  QCOMPARE(rig.panel.settings().firstRange, 20);
  QCOMPARE(rig.panel.settings().secondRange, 90);
  QVERIFY(rig.host.modified);
}

void TrackPanelTest::rangeBarsStopAtTheirEnds() {
  Rig rig;
  QScrollBar* first = Child<QScrollBar>(rig.panel, "First range");
  QScrollBar* second = Child<QScrollBar>(rig.panel, "Second range");
  // Starting 7 and 5 from the ends, a page of 10 would overshoot both.
  rig.panel.SetRange(120, 5);

  first->triggerAction(QAbstractSlider::SliderPageStepAdd);
  second->triggerAction(QAbstractSlider::SliderPageStepSub);
  // The page steps are held at the bar ends, 127 and 0, and not carried past them.
  QCOMPARE(first->value(), 127);
  QCOMPARE(second->value(), 0);
  // 127 reads "G 10" and 0 reads "C 0", the two ends of the note names.
  QCOMPARE(Child<QLabel>(rig.panel, "Highest note")->text(), QString("G 10"));
  QCOMPARE(Child<QLabel>(rig.panel, "Lowest note")->text(), QString("C 0"));
  QVERIFY(rig.host.modified);

  // An end of scroll moves and marks nothing.
  rig.host.Reset();
  second->triggerAction(QAbstractSlider::SliderNoAction);
  QCOMPARE(second->value(), 0);
  QVERIFY(!rig.host.modified);
}

void TrackPanelTest::sliderScrollCommands_data() {
  QTest::addColumn<int>("k");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("action");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("counted");
  using A = QAbstractSlider;
  // Each row: slider index, start position, action, position expected, text expected and whether
  // the composition is marked; a line step up at the top still marks it.
  QTest::newRow("Vol line up at the top counts")
      << int(kSliderVol) << 0 << int(A::SliderSingleStepSub) << 0 << "100" << true;
  QTest::newRow("Vol line down") << int(kSliderVol) << 0 << int(A::SliderSingleStepAdd) << 1
                                 << "99" << true;
  // Chord bias shows 100 - position, so a page up from 50 to 40 reads "60".
  QTest::newRow("H page up") << int(kSliderH) << 50 << int(A::SliderPageStepSub) << 40 << "60"
                             << true;
  QTest::newRow("PC top") << int(kSliderPC) << 50 << int(A::SliderToMinimum) << 0 << "50.00"
                          << true;
  // A page of 10 from 95 is held at 100, the bottom of the bar.
  QTest::newRow("PC page down past the bottom")
      << int(kSliderPC) << 95 << int(A::SliderPageStepAdd) << 100 << "-50.00" << true;
  QTest::newRow("PR bottom") << int(kSliderPR) << 87 << int(A::SliderToMaximum) << 100 << "0.00"
                             << true;
  QTest::newRow("DC line down") << int(kSliderDC) << 50 << int(A::SliderSingleStepAdd) << 51
                                << "-0.02" << true;
  QTest::newRow("weight 3 page up") << WeightSlider(3) << 100 << int(A::SliderPageStepSub) << 90
                                    << "10" << true;
  QTest::newRow("VR end of scroll") << int(kSliderVR) << 87 << int(A::SliderNoAction) << 87
                                    << "1.69" << false;
}

void TrackPanelTest::sliderScrollCommands() {
  QFETCH(int, k);
  QFETCH(int, start);
  QFETCH(int, action);
  QFETCH(int, position);
  QFETCH(QString, text);
  QFETCH(bool, counted);
  Rig rig;
  // The start is placed through the loader's setter and Reset then clears its marks, so only the
  // action's mark is seen.
  rig.panel.SetSliderPosition(k, start);
  rig.host.Reset();
  QScrollBar* bar = SliderBar(rig.panel, k);

  bar->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));

  QCOMPARE(bar->value(), position);
  QCOMPARE(SliderValueText(rig.panel, k), text);
  QCOMPARE(rig.panel.settings().sliders[static_cast<size_t>(k)], position);
  QCOMPARE(rig.host.modified, counted);
  // Volume is the one slider read back as 100 - position rather than through the generator.
  if (k == kSliderVol) {
    QCOMPARE(rig.panel.volume(), 100 - position);
  } else if (counted) {
    // Written into the generator at once, not at the next apply.
    QCOMPARE(*SliderField(k, rig.panel.generator()), SliderValue(k, position));
  }
}

void TrackPanelTest::draggingAThumbWritesAtEveryStep() {
  Rig rig;
  QScrollBar* bar = SliderBar(rig.panel, kSliderH);
  // Holding the thumb down makes each position set below a drag step rather than a release.
  bar->setSliderDown(true);
  for (int position : {45, 30, 12}) {
    bar->setSliderPosition(position);
    QCOMPARE(rig.panel.generator().chordBias, SliderValue(kSliderH, position));
    QCOMPARE(SliderValueText(rig.panel, kSliderH), QString::number(100 - position));
  }
  // Cleared before the release so the mark checked next comes from the release alone.
  rig.host.Reset();
  bar->setSliderDown(false);  // the release is the final thumb position
  QCOMPARE(bar->value(), 12);
  QCOMPARE(rig.panel.settings().sliders[kSliderH], 12);
  QVERIFY(rig.host.modified);
}

void TrackPanelTest::autoNormalizesAroundTheMovedWeight() {
  struct Move {
    int weight;
    // A page down moves the weight's thumb ten positions toward 0 on its 100 - value scale.
    int value;  // thumb dragged to 100 - value; -1: a page down on the bar
  };
  struct Case {
    const char* name;
    const char* seed;
    std::vector<int> start;
    std::vector<Move> moves;
    std::vector<int> expected;  // weights 0..5 afterwards
  };
  // First case: with weights {100, 0, 0, 0} moving weight 1 to 30 leaves 70 for weight 0; moving
  // weight 0 to 80 then leaves 20, all of it weight 1's. Second: the 20 beside 80 is shared out 7,
  // 7, 6 when the others all sit at 0. Fourth: checking Auto turns four 50s into 25 each, and
  // weight 5, beyond the four in use, keeps its 40.
  const Case cases[] = {
      {"moving weight 1 then weight 0", "C D E F", {100, 0, 0, 0}, {{1, 30}, {0, 80}},
       {80, 20, 0, 0, 0, 0}},
      {"the others all at 0 share equally", "C D E F", {100, 0, 0, 0}, {{0, 80}},
       {80, 7, 7, 6, 0, 0}},
      {"one weight in use stays at 100", "C", {100}, {{0, -1}}, {100, 0, 0, 0, 0, 0}},
      {"a weight beyond those in use keeps its value", "C D E F", {50, 50, 50, 50},
       {{5, 40}}, {25, 25, 25, 25, 0, 40}},
  };
  for (const Case& c : cases) {
    Rig rig;
    // The loader's setter parses the seed at once, so its note count sets the weights in use.
    rig.panel.SetSeedText(c.seed);
    Child<QCheckBox>(rig.panel, "Auto normalize")->click();
    // Set after Auto is checked but through the loader's setter, which does not normalise; only
    // the bar moves below do.
    SetWeights(rig.panel, c.start);
    for (const Move& m : c.moves) {
      QScrollBar* bar = SliderBar(rig.panel, WeightSlider(m.weight));
      if (m.value < 0)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      else
        bar->setSliderPosition(100 - m.value);
    }
    // A -1 from Weights also fails the case, showing a weight whose box, bar and settings were
    // left apart.
    QVERIFY2(Weights(rig.panel, 6) == c.expected, c.name);
  }

  // The moved weight reaches the generator at once; the others wait for the next apply.
  Rig rig;
  rig.panel.SetSeedText("C D E F");
  Child<QCheckBox>(rig.panel, "Auto normalize")->click();
  // Position 70 is weight 30, which reaches the generator as 0.3; weight 0 shows 70 but the
  // generator still holds 0.
  SliderBar(rig.panel, WeightSlider(1))->setSliderPosition(70);
  QCOMPARE(rig.panel.generator().weights[1], 0.3f);
  QCOMPARE(rig.panel.generator().weights[0], 0.0f);
  QCOMPARE(Weights(rig.panel, 2), (std::vector<int>{70, 30}));
}

void TrackPanelTest::normalizeAndClearButtons() {
  Rig rig;
  // Three notes make weights 0 to 2 in use; weight 3, at 20, is beyond them.
  rig.panel.SetSeedText("C D E");
  SetWeights(rig.panel, {50, 50, 50, 20});
  rig.host.Reset();

  Child<QPushButton>(rig.panel, "Normalize weights")->click();
  // 150 over three weights is 50 each, normalised to 33, 33, 34 with the remainder on the last;
  // weight 3 keeps its 20.
  QCOMPARE(Weights(rig.panel, 4), (std::vector<int>{33, 33, 34, 20}));
  QVERIFY(rig.host.modified);
  QCOMPARE(rig.panel.generator().weights[0], 0.0f);  // sliders only

  rig.host.Reset();
  Child<QPushButton>(rig.panel, "Clear weights")->click();
  // Clear puts all of weight 0 at 100 and every other weight at 0, in use or not, across all
  // sixteen.
  QCOMPARE(Weights(rig.panel, 16), (std::vector<int>{100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0}));
  QVERIFY(rig.host.modified);

  // With no seed prepared no weight is in use, and Normalize leaves them all.
  Rig fresh;
  SetWeights(fresh.panel, {50, 50});
  Child<QPushButton>(fresh.panel, "Normalize weights")->click();
  QCOMPARE(Weights(fresh.panel, 3), (std::vector<int>{50, 50, 0}));

  // Checking Auto normalises at once, with no weight held.
  Rig checked;
  checked.panel.SetSeedText("C D E");
  SetWeights(checked.panel, {50, 50, 50});
  Child<QCheckBox>(checked.panel, "Auto normalize")->click();
  QCOMPARE(Weights(checked.panel, 3), (std::vector<int>{33, 33, 34}));
  QVERIFY(checked.panel.settings().autoNormalize);
}

void TrackPanelTest::optionBoxesDriveTheirFlags() {
  Rig rig;
  // The flags are read through pointers into this generator, so each check sees the value after
  // its click.
  CTrackGenerator& g = rig.panel.generator();
  Child<QCheckBox>(rig.panel, "Mute")->click();
  QVERIFY(rig.panel.mute());
  QVERIFY(rig.host.modified);

  const std::pair<const char*, const bool*> generatorFlags[] = {
      {"Bar Bound", &g.barBound}, {"Seed Loop", &g.seedLoop}, {"Raw Feedback", &g.rawFeedback}};
  for (const auto& [id, flag] : generatorFlags) {
    rig.host.Reset();
    QCheckBox* box = Child<QCheckBox>(rig.panel, id);
    const bool before = *flag;
    box->click();
    QCOMPARE(*flag, !before);
    QCOMPARE(box->isChecked(), *flag);
    QVERIFY(rig.host.modified);
  }
  // Bar Bound and Seed Loop started off and Raw Feedback on, so one click each leaves them on, on
  // and off.
  QVERIFY(rig.panel.settings().barBound && rig.panel.settings().seedLoop);
  QVERIFY(!rig.panel.settings().rawFeedback);
}

void TrackPanelTest::prepareAuditionsTheSeedAlone() {
  Rig rig;
  rig.panel.SetChannel(5);
  rig.panel.SetProgram(40);
  // The panel's track third in the list.
  rig.host.model.AddTrack();
  rig.host.model.AddTrack();
  // Two moves down carry the panel's track from index 0 to index 2, the index the transport should
  // solo.
  rig.host.model.MoveTrackDown(0);
  rig.host.model.MoveTrackDown(1);
  // Three tracks, every one of them the panel, attached so Prepare's playback goes through them.
  PanelTracks tracks(rig.panel, 3);
  rig.host.player.Attach(&tracks);
  rig.host.Reset();
  QPushButton* prepare = Child<QPushButton>(rig.panel, "Prepare seed");
  auto* seedBox = Child<QPlainTextEdit>(rig.panel, "Seed");

  seedBox->setPlainText("E D C");
  // Typing enables Prepare and marks the composition, but the seed list stays empty until Prepare
  // is clicked.
  QVERIFY(prepare->isEnabled());
  QVERIFY(rig.host.modified);
  QCOMPARE(rig.panel.seedList().count(), 0);  // typing parses nothing

  prepare->click();
  // Three notes parsed, so three weights in use, and Prepare is disabled until the text changes
  // again.
  QCOMPARE(rig.panel.seedList().count(), 3);
  QCOMPARE(rig.panel.settings().weightsInUse, 3);
  QVERIFY(!prepare->isEnabled());
  const CPlayer& player = rig.host.player;
  QVERIFY(player.playing());
  QCOMPARE(player.mode(), CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY);
  QCOMPARE(player.soloTrack(), 2);
  // Only the panel's index is applied, and its program goes out once on channel 5 before the seed
  // plays.
  QCOMPARE(tracks.applied, std::vector<int>{2});
  QCOMPARE(rig.host.output.sent, (std::vector<Event>{{StatusOf(kProgramChange, 5), 40, 0}}));
  // The first block is the seed's first note, on the panel's channel.
  QCOMPARE(int(player.buffer1()[0].status), int(StatusOf(kNoteOn, 5)));
  QCOMPARE(int(player.buffer1()[0].data1), 52);
  // Playing disabled the list commands through the transport.
  QVERIFY(!Child<QPushButton>(rig.panel, "Delete Track")->isEnabled());

  // Weights 0 to 2 take the in-use colour, the rest the unused one.
  for (int j = 0; j < kWeightSliderCount; ++j) {
    const int slot = j < 3 ? kSlotWeightInUse : kSlotWeightUnused;
    QCOMPARE(SliderBar(rig.panel, WeightSlider(j))->palette().window().color(),
             rig.host.brushes.Color(slot));
  }
  // Read from the screen as well as the palette, so a colour set but never painted would fail
  // here.
  QCOMPARE(GrooveColour(SliderBar(rig.panel, WeightSlider(2))),
           rig.host.brushes.Color(kSlotWeightInUse));
  QCOMPARE(GrooveColour(SliderBar(rig.panel, WeightSlider(3))),
           rig.host.brushes.Color(kSlotWeightUnused));

  // A changed text plays only once it is prepared: apply still takes the old seed.
  seedBox->setPlainText("G");
  QVERIFY(prepare->isEnabled());
  // Applying still succeeds and uses the three-note seed, as the new text is unprepared.
  QVERIFY(rig.panel.ApplySettings());
  QCOMPARE(rig.panel.generator().seedList.count(), 3);

  // Twenty notes put all sixteen weights in use.
  seedBox->setPlainText("C D E F G A B C D E F G A B C D E F G A");
  QVERIFY(rig.panel.PrepareSeed());
  // Twenty notes still give sixteen weights in use, the number of weight sliders.
  QCOMPARE(rig.panel.settings().weightsInUse, 16);
  QCOMPARE(SliderBar(rig.panel, WeightSlider(15))->palette().window().color(),
           rig.host.brushes.Color(kSlotWeightInUse));
}

void TrackPanelTest::prepareWithABadOrEmptySeedPlaysNothing() {
  Rig rig;
  // The loader's setter parses at once, so two weights are in use before the bad text below.
  rig.panel.SetSeedText("C D");
  QCOMPARE(rig.panel.settings().weightsInUse, 2);
  QPushButton* prepare = Child<QPushButton>(rig.panel, "Prepare seed");
  auto* seedBox = Child<QPlainTextEdit>(rig.panel, "Seed");

  // H is not a note letter, so preparing raises one message quoting it and plays nothing.
  seedBox->setPlainText("C D H");
  prepare->click();
  QCOMPARE(rig.messages.texts(),
           std::vector<std::string>{
               "Invalid note letter - only C, D, E, F, G, A and B allowed: 'H'"});
  QCOMPARE(rig.host.output.plays, 0);
  QVERIFY(!rig.host.player.playing());
  QVERIFY(prepare->isEnabled());
  // A failed prepare keeps the last good seed's count of weights in use.
  QCOMPARE(rig.panel.settings().weightsInUse, 2);

  rig.messages.Clear();
  seedBox->setPlainText("E F G");
  // Cleared after a real text so the box changes to empty, which keeps Prepare enabled.
  seedBox->clear();
  // An empty seed makes PrepareSeed return false without any message and without playing.
  QVERIFY(!rig.panel.PrepareSeed());
  QVERIFY(rig.messages.messages().empty());
  QCOMPARE(rig.host.output.plays, 0);
  QVERIFY(prepare->isEnabled());
}

void TrackPanelTest::trackEditingButtons() {
  Rig rig;
  rig.panel.SetChannel(4);
  rig.host.Reset();
  Child<QPushButton>(rig.panel, "Move Up")->click();
  Child<QPushButton>(rig.panel, "Move Down")->click();
  Child<QPushButton>(rig.panel, "Delete Track")->click();
  // Every edit is told once made, so that the undo history sees the tracks as they are after it.
  QCOMPARE(rig.host.log, (std::vector<std::string>{"up 4", "down 4", "delete 4"}));

  // A click that still arrives while the transport plays is ignored.
  rig.host.Reset();
  // With no tracks attached the transport plays nothing but still counts as playing, which is what
  // the clicks below must meet.
  rig.host.player.Play(0, 0);  // playing nothing, as no tracks are attached
  for (const char* id : {"Move Up", "Move Down", "Delete Track"}) Child<QPushButton>(rig.panel, id)->click();
  QVERIFY(rig.host.log.empty());
  // Stopped before the enable checks so the buttons are not held off by playback.
  rig.host.player.Stop();

  rig.panel.EnableTrackEditing(false);
  for (const char* id : {"Move Up", "Move Down", "Delete Track"}) QVERIFY(!Child<QPushButton>(rig.panel, id)->isEnabled());
  // Only the three list commands are disabled; the panel's own buttons stay live.
  QVERIFY(Child<QPushButton>(rig.panel, "Clear weights")->isEnabled());
  rig.panel.EnableTrackEditing(true);
  for (const char* id : {"Move Up", "Move Down", "Delete Track"}) QVERIFY(Child<QPushButton>(rig.panel, id)->isEnabled());
}

void TrackPanelTest::loaderSetters() {
  Rig rig;
  rig.panel.SetChannel(7);
  // The track label shows the channel after two spaces.
  QCOMPARE(Child<QLabel>(rig.panel, "Track")->text(), QString("Track  7"));
  rig.host.Reset();

  // SetProgram acts as the program bar does, and the box it writes marks the composition.
  rig.panel.SetProgram(5);
  QCOMPARE(rig.host.output.sent, std::vector<Event>(1, Event{StatusOf(kProgramChange, 7), 5, 0}));
  QCOMPARE(Child<QLineEdit>(rig.panel, "Program number")->text(), QString("6"));
  QCOMPARE(Child<QLabel>(rig.panel, "Instrument")->text(), QText(InstrumentName(5)));
  QCOMPARE(Child<QScrollBar>(rig.panel, "Program")->value(), 5);
  QVERIFY(rig.host.modified);
  // The same program again changes nothing, as in the window's history.
  rig.host.Reset();
  // Repeating program 5 must leave the composition unmarked.
  rig.panel.SetProgram(5);
  QVERIFY(!rig.host.modified);

  rig.host.Reset();
  // Unlike typing, the loader's setter parses the seed, counts its five notes as weights in use
  // and enables Prepare.
  rig.panel.SetSeedText("C D E F G");
  QCOMPARE(rig.panel.SeedText(), std::string("C D E F G"));
  QCOMPARE(rig.panel.seedList().count(), 5);
  QCOMPARE(rig.panel.settings().weightsInUse, 5);
  QVERIFY(Child<QPushButton>(rig.panel, "Prepare seed")->isEnabled());
  QVERIFY(rig.host.modified);
  QCOMPARE(SliderBar(rig.panel, WeightSlider(4))->palette().window().color(),
           rig.host.brushes.Color(kSlotWeightInUse));

  // Positions show their values; only the volume takes effect before the next apply.
  rig.panel.SetSliderPosition(kSliderVol, 30);
  rig.panel.SetSliderPosition(kSliderH, 20);
  QCOMPARE(rig.panel.volume(), 70);
  QCOMPARE(SliderValueText(rig.panel, kSliderVol), QString("70"));
  QCOMPARE(SliderValueText(rig.panel, kSliderH), QString("80"));
  QCOMPARE(SliderBar(rig.panel, kSliderH)->value(), 20);
  QCOMPARE(rig.panel.generator().chordBias, 0.0f);
  QVERIFY(rig.panel.ApplySettings());
  QCOMPARE(rig.panel.generator().chordBias, 0.8f);

  // Options are set without normalising (but are edits of the model, as everything set is).
  rig.host.Reset();
  SetWeights(rig.panel, {50, 50, 50});
  // Checking Auto through the setter leaves the three 50s unnormalised, unlike a click on the box.
  rig.panel.SetOption(TrackOption::AutoNormalize, true);
  rig.panel.SetOption(TrackOption::SeedLoop, true);
  rig.panel.SetOption(TrackOption::Mute, true);
  QVERIFY(Child<QCheckBox>(rig.panel, "Auto normalize")->isChecked());
  QVERIFY(rig.panel.settings().autoNormalize);
  QCOMPARE(Weights(rig.panel, 3), (std::vector<int>{50, 50, 50}));
  QVERIFY(rig.panel.generator().seedLoop);
  QVERIFY(rig.panel.mute() && Child<QCheckBox>(rig.panel, "Mute")->isChecked());
  QVERIFY(rig.host.modified);

  // Stored texts come back byte for byte.
  const std::string stored = "C\xE9 D";
  rig.panel.SetSeedText(stored);
  QCOMPARE(rig.panel.SeedText(), stored);
}

void TrackPanelTest::valuesFromADamagedFileStayInRange() {
  Rig rig;
  rig.panel.SetChannel(20);
  // Channel 20 is held at 15 and program 300 at 127, and the setter raises no message, unlike the
  // program box.
  rig.panel.SetProgram(300);
  QCOMPARE(rig.host.output.sent.back(), (Event{StatusOf(kProgramChange, 15), 127, 0}));
  QCOMPARE(Child<QLabel>(rig.panel, "Instrument")->text(), QString("Gunshot"));
  QVERIFY(rig.messages.messages().empty());
  // A negative program is held at 0.
  rig.panel.SetProgram(-4);
  QCOMPARE(rig.panel.program(), 0);

  // The stored values stay out of range and their labels read "ERR", while the bars and the
  // generator are held at 127 and 0.
  rig.panel.SetRange(200, -3);
  QCOMPARE(Child<QLabel>(rig.panel, "Highest note")->text(), QString("ERR"));
  QCOMPARE(Child<QLabel>(rig.panel, "Lowest note")->text(), QString("ERR"));
  QCOMPARE(Child<QScrollBar>(rig.panel, "First range")->value(), 127);
  QCOMPARE(Child<QScrollBar>(rig.panel, "Second range")->value(), 0);
  QCOMPARE(rig.panel.generator().highPitch, 127);
  QCOMPARE(rig.panel.generator().lowPitch, 0);
  // A scroll from there starts at the stored position and is limited.
  Child<QScrollBar>(rig.panel, "First range")->triggerAction(QAbstractSlider::SliderSingleStepSub);
  QCOMPARE(rig.panel.settings().firstRange, 127);
  QCOMPARE(Child<QLabel>(rig.panel, "Highest note")->text(), QString("G 10"));

  // Position 150 is held at 100, the value stored afterwards, so chord bias reads 0; weight 1 at
  // -7 is held at 0 and reads 100.
  rig.panel.SetSliderPosition(kSliderH, 150);
  rig.panel.SetSliderPosition(WeightSlider(1), -7);
  QCOMPARE(SliderBar(rig.panel, kSliderH)->value(), 100);
  QCOMPARE(rig.panel.settings().sliders[kSliderH], 100);  // what the file then stores
  QCOMPARE(SliderValueText(rig.panel, kSliderH), QString("0"));
  QCOMPARE(SliderValueText(rig.panel, WeightSlider(1)), QString("100"));
  // Indices outside 0..24 must be ignored; the test passes if neither call fails.
  rig.panel.SetSliderPosition(25, 0);  // no such slider
  rig.panel.SetSliderPosition(-1, 0);
}

void TrackPanelTest::trackLabelColourByChannel_data() {
  QTest::addColumn<int>("channel");
  QTest::addColumn<int>("slot");
  // Channel to brush slot; the rows are consistent with the colours repeating every six channels,
  // 6 matching 0 and 15 matching 3.
  const std::pair<int, int> rows[] = {{0, 11}, {1, 13}, {2, 15}, {3, 14},
                                      {4, 16}, {5, 12}, {6, 11}, {15, 14}};
  for (const auto& [channel, slot] : rows)
    QTest::addRow("channel %d", channel) << channel << slot;
}

void TrackPanelTest::trackLabelColourByChannel() {
  QFETCH(int, channel);
  QFETCH(int, slot);
  Rig rig;
  rig.panel.SetChannel(channel);
  QLabel* label = Child<QLabel>(rig.panel, "Track");
  // White where it reads at 4.5:1 on the label's colour; the olive and the orange take dark text.
  const QColor text = label->palette().color(QPalette::WindowText);
  // Slots 14 and 15 take the table's own text colour, every other slot takes white.
  QCOMPARE(text, slot == 14 || slot == 15 ? rig.host.brushes.TextOn(slot) : QColor(Qt::white));
  QVERIFY(ContrastRatio(text, rig.host.brushes.Color(slot)) >= 4.5);
  const QImage image = label->grab().toImage();
  // Pixel (1, 1) is the label's background, away from its text.
  QCOMPARE(image.pixelColor(1, 1), rig.host.brushes.Color(slot));
}

void TrackPanelTest::sliderBarsShowTheirColours_data() {
  QTest::addColumn<QString>("style");
  QTest::newRow("Fusion") << "Fusion";
  QTest::newRow("Windows") << "Windows";
}

void TrackPanelTest::sliderBarsShowTheirColours() {
  QFETCH(QString, style);
  // The unique_ptr owns the style; Rig is declared after it, so the panel is destroyed first and
  // no bar is left using a deleted style.
  std::unique_ptr<QStyle> theStyle(QStyleFactory::create(style));
  QVERIFY(theStyle);
  Rig rig;
  rig.panel.SetSeedText("C");
  // Slider index to the brush slot its groove must show; the one-note seed puts weight 0 in use
  // and leaves weights 1 and 15 unused.
  const std::pair<int, int> kinds[] = {
      {kSliderVol, 1}, {kSliderH, 5},  {kSliderR, 7},         {kSliderPC, 9},
      {kSliderPR, 9},  {kSliderDC, 8}, {kSliderDR, 8},        {kSliderVC, 10},
      {kSliderVR, 10}, {WeightSlider(0), 6}, {WeightSlider(1), 2}, {WeightSlider(15), 2}};
  for (const auto& [k, slot] : kinds) {
    QScrollBar* bar = SliderBar(rig.panel, k);
    // Each bar gets the style alone, so the check shows that the colour survives that style's own
    // painting.
    bar->setStyle(theStyle.get());
    QVERIFY2(GrooveColour(bar) == rig.host.brushes.Color(slot),
             qPrintable(QString("slider %1 shows %2").arg(k).arg(GrooveColour(bar).name())));
  }
}

}  // namespace velk

// Creates the application and runs every test slot; the moc include is needed because the test
// class declares Q_OBJECT in this source file.
QTEST_MAIN(velk::TrackPanelTest)
#include "track_panel_test.moc"

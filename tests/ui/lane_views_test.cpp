// SPDX-License-Identifier: GPL-3.0-or-later
// The lane view and the harmony view: fed as the frame feeds them, they show what they were given,
// and repaint only what changed: a lane moving on paints its newest strip, and scrolled, shows
// what a full repaint shows; a stopped window paints nothing. On a dark desktop both are dark, with
// texts that read, and on a light one they look as they always did.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QtTest>

#include <map>
#include <optional>

#include "composition/NoteLaneSet.h"
#include "draw/ContrastColours.h"
#include "draw/LaneColours.h"
#include "draw/LanePainter.h"
#include "draw/LaneScroll.h"
#include "draw/PaletteLaneColours.h"
#include "engine/Note.h"
#include "harmony/HarmonyTable.h"
#include "tests/ui/DesktopPalettes.h"
#include "transport/Player.h"
#include "ui/BrushTable.h"
#include "ui/Console.h"
#include "ui/HarmonyView.h"
#include "ui/MainFrame.h"
#include "ui/NoteLaneView.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"

namespace velk {
namespace {

namespace colours = lane_colours;

int CountColour(const QImage& image, uint32_t rgb) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == rgb;
  return count;
}

// A lane view that keeps what each paint was asked to cover.
class WatchedLane : public NoteLaneView {
 public:
  std::vector<QRegion> painted;

 protected:
  void paintEvent(QPaintEvent* event) override {
    painted.push_back(event->region());
    NoteLaneView::paintEvent(event);
  }
};

// Counts the paints of every widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A busy track as the transport feeds it: a note a tick, a little ahead of the tick sounding,
// chord tones and others at pitches across the range, the first bar the seed being replayed.
void Feed(NoteLaneSet& lanes, int64_t upTo, int64_t& fed) {
  const LaneInfo info{16, 48, 72, false};
  for (; fed <= upTo; ++fed) {
    const int pitch = 48 + static_cast<int>(fed * 7 % 25);
    lanes.NoteFetched(0, CNote{pitch, 1 + static_cast<int>(fed % 3), 40 + static_cast<int>(fed * 13 % 88), 0,
                               static_cast<int32_t>(fed)},
                      fed < 16, info);
  }
}

QImage FullRepaint(const LaneSnapshot& lane, QSize size,
                   const LaneColourSet& colours = kLightLaneColours) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  LanePaintOptions options;
  options.scrollsByWholePixels = true;
  options.colours = colours;
  PaintLane(painter, QRectF(QPoint(), size), lane, options);
  return image;
}

// What the window shows of widget: its pixels in the window's backing store.
QImage Shown(QWidget& widget) {
  return widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The application's palette for as long as it lives.
class DesktopPalette {
 public:
  explicit DesktopPalette(const QPalette& palette) { QApplication::setPalette(palette); }
  ~DesktopPalette() { QApplication::setPalette(before_); }

 private:
  QPalette before_ = QApplication::palette();
};

QColor Pixel(const QImage& image, int x, int y) { return QColor::fromRgb(image.pixel(x, y)); }

// The colour most of image's pixels in area have.
QColor Commonest(const QImage& image, QRect area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  return QColor::fromRgb(
      std::max_element(counts.begin(), counts.end(),
                       [](auto& a, auto& b) { return a.second < b.second; })->first);
}

// The best contrast any pixel of area has on ground: a text's full colour, where its strokes
// cover whole pixels, and never less than what the text reads at.
double BestContrast(const QImage& image, QRect area, const QColor& ground) {
  double best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      best = std::max(best, ContrastRatio(Pixel(image, x, y), ground));
  return best;
}

// Every text in the harmony view's strip reads on the chord block it is drawn on. A column of
// the strip is its block's colour but where a name is drawn; the lines and the mark of now fill
// theirs and carry no text.
void ExpectStripTextsRead(const QImage& image, QRect strip, const LaneColourSet& colours) {
  const QColor blocks[] = {QColor::fromRgb(colours.segmentA), QColor::fromRgb(colours.segmentB)};
  double best[2] = {1, 1};
  for (int x = strip.left(); x <= strip.right(); ++x) {
    const QRect column(x, strip.top(), 1, strip.height());
    const QColor ground = Commonest(image, column);
    for (int i = 0; i < 2; ++i)
      if (ground == blocks[i]) best[i] = std::max(best[i], BestContrast(image, column, ground));
  }
  for (double ratio : best) QVERIFY2(ratio >= kMinTextContrast, qPrintable(QString::number(ratio)));
}

}  // namespace

class LaneViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void TheLaneShowsWhatHasSoundedOfItsTrack() {
    HarmonyTable harmony;
    QVERIFY(harmony.Parse("&C C*16 F*16"));
    NoteLaneSet lanes(harmony);
    lanes.TrackRestarted(3, {16, 48, 72, false});
    // Chord tones of C at 0 and 8, a chord tone of F at 16 not yet heard at tick 12.
    for (CNote note : {CNote{60, 8, 127, 0, 0}, CNote{64, 8, 127, 0, 8}, CNote{65, 8, 127, 0, 16}})
      lanes.NoteFetched(3, note, false, {16, 48, 72, false});

    NoteLaneView view;
    view.resize(320, 120);
    view.Refresh(lanes, 3, 12);
    QCOMPARE(view.snapshot().notes.size(), size_t{2});
    const QImage shown = view.grab().toImage();
    QVERIFY(CountColour(shown, colours::kChordTone) > 100);
    QCOMPARE(CountColour(shown, colours::kOther), 0);

    view.Refresh(lanes, 3, 20);
    QCOMPARE(view.snapshot().notes.size(), size_t{3});
    view.SetSnapshot(LaneSnapshot{});
    QCOMPARE(CountColour(view.grab().toImage(), colours::kChordTone), 0);
  }

  // Played on for a few bars, each refresh scrolls the lane and paints the strip the new ticks
  // uncover and the edges, and what the window shows is what one full repaint shows: the notes,
  // their outlines and hatching, and the bar lines all keep their place to the pixel.
  void AMovingLaneRepaintsOnlyItsNewStripAndShowsWhatAFullRepaintShows() {
    HarmonyTable harmony;
    QVERIFY(harmony.Parse("&C C*16 F*16"));
    NoteLaneSet lanes(harmony);
    lanes.TrackRestarted(0, {16, 48, 72, false});
    int64_t fed = 0;
    WatchedLane view;
    view.resize(333, 150);  // 333 / 128 ticks: a tick is not a whole number of pixels
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Feed(lanes, 24, fed);
    view.Refresh(lanes, 0, 20);
    QTRY_VERIFY(!view.painted.empty());
    QTest::qWait(30);  // the first showing's paints are all done

    int strips = 0;
    for (int64_t now = 21; now < 90; ++now) {
      Feed(lanes, now + 4, fed);
      view.painted.clear();
      view.Refresh(lanes, 0, now);
      QTRY_VERIFY(!view.painted.empty());
      const QRegion region = view.painted.back();
      // A tick is 2.6 pixels: the strip and the two edges, far from the lane's width.
      QVERIFY2(region.boundingRect().height() == 150 && region.rectCount() <= 2,
               qPrintable(QString("tick %1").arg(now)));
      int area = 0;
      for (const QRect& r : region) area += r.width();
      if (area <= 3 + 3 * kLaneEdgeMargin) ++strips;
    }
    // Rows and the seed band stay put here, so every refresh but none is a strip.
    QCOMPARE(strips, 90 - 21);
    QCOMPARE(Shown(view), FullRepaint(view.snapshot(), view.size()));
  }

  // The same snapshot again, or a tick that moves the lane less than a pixel with nothing new:
  // nothing is painted.
  void ALaneThatDidNotMoveDoesNotRepaint() {
    HarmonyTable harmony;
    NoteLaneSet lanes(harmony);
    lanes.TrackRestarted(0, {16, 48, 72, false});
    int64_t fed = 0;
    Feed(lanes, 40, fed);
    WatchedLane view;
    view.resize(100, 80);  // 100 / 128 ticks: less than a pixel a tick
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.Refresh(lanes, 0, 34);
    QTRY_VERIFY(!view.painted.empty());
    QTest::qWait(30);
    view.painted.clear();
    view.Refresh(lanes, 0, 34);
    QTest::qWait(50);
    QVERIFY(view.painted.empty());
    // Tick 35 lies on the same pixel as 34 in a 100-pixel lane of 128 ticks, but a note starts
    // there: its strip is painted.
    QCOMPARE(LaneNowPixel(34, 128, 100), LaneNowPixel(35, 128, 100));
    view.Refresh(lanes, 0, 35);
    QTRY_VERIFY(!view.painted.empty());
    int columns = 0;
    for (const QRect& r : view.painted.back()) columns += r.width();
    QCOMPARE(columns, 2 * kLaneEdgeMargin);
  }

  // When what the old picture shows would change, the lane is painted whole.
  void ALaneIsPaintedWholeWhenMoreThanItsNewestStripChanged() {
    LaneSnapshot shown;
    shown.now = 64;
    shown.span = 64;
    shown.info = {16, 48, 59, false};
    shown.notes = {{10, 4, 50, 100, false, ToneClass::kChordTone},
                   {40, 8, 52, 100, false, ToneClass::kScaleTone}};
    auto moved = [&](auto change) {
      LaneSnapshot next = shown;
      next.now = 66;
      change(next);
      return LaneScrollPixels(shown, next, 640);
    };
    QCOMPARE(moved([](LaneSnapshot&) {}), std::optional<int64_t>(20));
    QCOMPARE(moved([](LaneSnapshot& n) { n.notes.push_back({64, 2, 55, 90, false, ToneClass::kOther}); }),
             std::optional<int64_t>(20));
    // A note of an earlier tick that arrived late, one that went, a note out of the rows.
    QCOMPARE(moved([](LaneSnapshot& n) { n.notes.push_back({60, 2, 55, 90, false, ToneClass::kOther}); }),
             std::nullopt);
    QCOMPARE(moved([](LaneSnapshot& n) { n.notes.erase(n.notes.begin() + 1); }), std::nullopt);
    QCOMPARE(moved([](LaneSnapshot& n) { n.notes.push_back({65, 1, 70, 90, false, ToneClass::kOther}); }),
             std::nullopt);
    // Muted, another bar, another span, played again from the start.
    QCOMPARE(moved([](LaneSnapshot& n) { n.info.muted = true; }), std::nullopt);
    QCOMPARE(moved([](LaneSnapshot& n) { n.info.barTicks = 12; }), std::nullopt);
    QCOMPARE(moved([](LaneSnapshot& n) { n.span = 128; }), std::nullopt);
    QCOMPARE(moved([](LaneSnapshot& n) { n.now = 2; }), std::nullopt);
    // The seed band's start comes into view as its first note leaves.
    shown.notes[0].seedReplay = shown.notes[1].seedReplay = true;
    QCOMPARE(moved([](LaneSnapshot& n) { n.now = 80; n.notes.erase(n.notes.begin()); }), std::nullopt);
  }

  // Stopped, the view timer's ticks change nothing that is shown.
  void AStoppedWindowPaintsNothing() {
    NullMidiOutput output;
    CMainFrame frame(output, QString());
    frame.resize(1000, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(200);
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    QTest::qWait(300);  // nine ticks of the view timer
    QCOMPARE(counter.paints, 0);
    frame.update();  // the counter counts
    QTRY_VERIFY(counter.paints > 0);
    qApp->removeEventFilter(&counter);
  }

  // The window built on a light desktop and on a dark one: the lanes and the harmony view take
  // their colours from the palettes the track panel and the console give them.
  void TheViewsFollowTheDesktop_data() {
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<bool>("dark");
    QTest::addRow("light") << QApplication::style()->standardPalette() << false;
    QTest::addRow("dark") << DarkerDesktopPalette() << true;
  }
  void TheViewsFollowTheDesktop() {
    QFETCH(QPalette, desktop);
    QFETCH(bool, dark);
    const DesktopPalette desktopPalette(ReadableDisabledText(desktop));
    NullMidiOutput output;
    CMainFrame frame(output, QString());
    QVERIFY(frame.trackList()->AddTrack());
    NoteLaneView* lane = frame.trackList()->panel(0)->laneView();
    HarmonyView* harmony = frame.console()->findChild<HarmonyView*>();
    QVERIFY(lane && harmony);

    // A lane with a note of each tone class at full strength, and one from the seed.
    LaneSnapshot snapshot;
    snapshot.now = 64;
    snapshot.span = 64;
    snapshot.info = {16, 48, 72, false};
    snapshot.barLines = {16, 32, 48};
    snapshot.notes = {{4, 8, 60, 127, true, ToneClass::kChordTone},
                      {20, 8, 64, 127, false, ToneClass::kScaleTone},
                      {36, 8, 66, 127, false, ToneClass::kOther},
                      {50, 8, 55, 127, false, ToneClass::kChordTone}};
    lane->resize(320, 150);
    lane->SetSnapshot(snapshot);
    const QImage laneShown = lane->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor laneGround = Commonest(laneShown, laneShown.rect());
    const LaneColourSet laneColours = LaneColoursFor(lane->palette());
    QCOMPARE(laneGround, QColor::fromRgb(laneColours.background));
    if (dark) {
      QVERIFY(RelativeLuminance(laneGround) < 0.05);
      // The notes keep their hues and their order in lightness, and stand out on the ground.
      for (auto [light, shown] : {std::pair{colours::kChordTone, laneColours.chordTone},
                                  std::pair{colours::kScaleTone, laneColours.scaleTone},
                                  std::pair{colours::kOther, laneColours.other}}) {
        QVERIFY(CountColour(laneShown, shown) > 20);
        QVERIFY(ContrastRatio(QColor::fromRgb(shown), laneGround) >= 3);
        QVERIFY(qAbs(QColor::fromRgb(shown).hslHue() - QColor::fromRgb(light).hslHue()) <= 6);
      }
      QVERIFY(RelativeLuminance(QColor::fromRgb(laneColours.chordTone)) <
              RelativeLuminance(QColor::fromRgb(laneColours.scaleTone)));
    } else {
      // As it always looked, as velk-render draws it.
      QCOMPARE(laneShown, FullRepaint(snapshot, lane->size()));
    }

    HarmonyTable table;
    QVERIFY(table.Parse("&C C*16 Am F G7 &G G*16 D7"));
    harmony->SetHarmony(table);
    harmony->resize(400, 60);
    harmony->SetNow(40);
    const QImage harmonyShown = harmony->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int textRow = harmony->height() / 4;
    const QColor viewGround = Pixel(harmonyShown, harmony->width() - 2, 2);
    QCOMPARE(viewGround.rgb(), harmony->palette().color(QPalette::Window).rgb());
    QCOMPARE(RelativeLuminance(viewGround) < 0.1, dark);
    // "C   key C / Am   next Am" on the view's own colour, the chord names on their blocks.
    const double nowText = BestContrast(harmonyShown, QRect(0, 0, 200, textRow), viewGround);
    QVERIFY2(nowText >= kMinTextContrast, qPrintable(QString::number(nowText)));
    const LaneColourSet harmonyColours = LaneColoursFor(harmony->palette());
    ExpectStripTextsRead(harmonyShown, QRect(0, harmony->height() - 20, 400, 18), harmonyColours);
    QVERIFY(CountColour(harmonyShown, harmonyColours.segmentA) > 100);
    QCOMPARE(RelativeLuminance(QColor::fromRgb(harmonyColours.segmentA)) < 0.1, dark);
    if (!dark) QCOMPARE(harmonyColours, kLightLaneColours);
  }

  // A lane moving on in light colours, given a dark palette, is painted whole in dark ones and
  // then moves on in them, each strip matching a full repaint; the harmony view follows as well.
  void ANewPaletteRepaintsTheWholeLane() {
    HarmonyTable harmony;
    QVERIFY(harmony.Parse("&C C*16 F*16"));
    NoteLaneSet lanes(harmony);
    lanes.TrackRestarted(0, {16, 48, 72, false});
    int64_t fed = 0;
    WatchedLane lane;
    WatchedLane* view = &lane;
    view->resize(333, 150);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    Feed(lanes, 24, fed);
    view->Refresh(lanes, 0, 20);
    QTRY_VERIFY(!view->painted.empty());
    QTest::qWait(30);

    QPalette dark = view->palette();
    dark.setColor(QPalette::Window, QColor(0x30, 0x2f, 0x2e));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    dark.setColor(QPalette::Text, Qt::white);
    view->painted.clear();
    view->setPalette(dark);
    QTRY_VERIFY(!view->painted.empty());
    QCOMPARE(view->painted.back().boundingRect(), view->rect());
    const LaneColourSet colours = LaneColoursFor(dark);
    QVERIFY(colours.background != kLightLaneColours.background);
    QCOMPARE(Shown(*view), FullRepaint(view->snapshot(), view->size(), colours));

    for (int64_t now = 21; now < 30; ++now) {
      Feed(lanes, now + 4, fed);
      view->painted.clear();
      view->Refresh(lanes, 0, now);
      QTRY_VERIFY(!view->painted.empty());
      int columns = 0;
      for (const QRect& r : view->painted.back()) columns += r.width();
      QVERIFY(columns <= 3 + 3 * kLaneEdgeMargin);
    }
    QCOMPARE(Shown(*view), FullRepaint(view->snapshot(), view->size(), colours));

    // The harmony view's chord blocks and mark of now follow too.
    HarmonyView strip;
    strip.resize(400, 60);
    strip.SetHarmony(harmony);
    strip.SetNow(100);
    strip.grab();
    strip.setPalette(dark);
    const QImage shown = strip.grab().toImage();
    QVERIFY(CountColour(shown, colours.segmentA) > 100);
    QCOMPARE(CountColour(shown, kLightLaneColours.segmentA), 0);
    QCOMPARE(shown.pixel(100, shown.height() - 3) & 0xFFFFFF, colours.now);
  }

  void TheHarmonyViewMarksNowAQuarterIn() {
    HarmonyTable harmony;
    QVERIFY(harmony.Parse("&C C*16 Am F G7"));
    HarmonyView view;
    view.resize(400, 60);
    view.SetHarmony(harmony);
    view.SetNow(100);
    QCOMPARE(view.WindowTicks(), int64_t{64});
    const QImage shown = view.grab().toImage();
    const int y = shown.height() - 3;
    QCOMPARE(shown.pixel(100, y) & 0xFFFFFF, colours::kNow);
    QVERIFY(CountColour(shown, colours::kSegmentA) > 100);
    QVERIFY(CountColour(shown, colours::kSegmentB) > 100);
  }
};

}  // namespace velk

QTEST_MAIN(velk::LaneViewsTest)
#include "lane_views_test.moc"

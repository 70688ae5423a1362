// SPDX-License-Identifier: GPL-3.0-or-later
// The lane view and the harmony view: fed as the frame feeds them, they show what they were given.
#include <QImage>
#include <QtTest>

#include "composition/NoteLaneSet.h"
#include "draw/LaneColours.h"
#include "engine/Note.h"
#include "harmony/HarmonyTable.h"
#include "ui/HarmonyView.h"
#include "ui/NoteLaneView.h"

namespace velk {
namespace {

namespace colours = lane_colours;

int CountColour(const QImage& image, uint32_t rgb) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == rgb;
  return count;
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

// SPDX-License-Identifier: GPL-3.0-or-later
// The lane and harmony painters: each note lands at its time and pitch in its class's colour,
// shaded by velocity; bar lines, seed replay and a muted track show; the harmony texts.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "composition/HarmonyTimeline.h"
#include "composition/NoteLane.h"
#include "draw/HarmonyPainter.h"
#include "draw/LaneColours.h"
#include "draw/LanePainter.h"
#include "harmony/HarmonyTable.h"

namespace velk {
namespace {

namespace colours = lane_colours;

// 640 x 120 pixels for 64 ticks and the 12 pitches 48..59: 10 pixels a tick and a row.
constexpr int kWidth = 640;
constexpr int kHeight = 120;

LaneSnapshot Lane() {
  LaneSnapshot lane;
  lane.now = 64;
  lane.span = 64;
  lane.info = {16, 48, 59, false};
  lane.notes = {{0, 16, 48, 127, false, ToneClass::kChordTone},
                {16, 16, 53, 127, false, ToneClass::kScaleTone},
                {32, 16, 59, 127, false, ToneClass::kOther},
                {48, 8, 48, 0, false, ToneClass::kChordTone},
                {56, 8, 55, 127, true, ToneClass::kScaleTone}};
  lane.barLines = {16, 32, 48, 64};
  return lane;
}

QImage Paint(const LaneSnapshot& lane) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  PaintLane(painter, QRectF(0, 0, kWidth, kHeight), lane);
  return image;
}

// The middle of the bar of a note at tick t (centre) and pitch p.
QPoint At(double tick, int pitch) {
  return QPoint(static_cast<int>(tick * 10), kHeight - (pitch - 48) * 10 - 5);
}

QRgb Colour(uint32_t rgb) { return 0xFF000000u | rgb; }

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

}  // namespace

class LanePainterTest : public QObject {
  Q_OBJECT

 private slots:
  void NotesLandAtTheirTimeAndPitchInTheirClassColour() {
    const QImage image = Paint(Lane());
    QCOMPARE(image.pixel(At(8, 48)), Colour(colours::kChordTone));
    QCOMPARE(image.pixel(At(24, 53)), Colour(colours::kScaleTone));
    QCOMPARE(image.pixel(At(40, 59)), Colour(colours::kOther));
    // Chord tones carry an outline, scale tones none.
    auto outlined = [&](int x, int rowTop) {
      for (int y = rowTop; y < rowTop + 10; ++y)
        if (image.pixel(x, y) == Colour(colours::kChordOutline)) return true;
      return false;
    };
    QVERIFY(outlined(80, kHeight - 10));
    QVERIFY(!outlined(240, kHeight - 60));
    QCOMPARE(image.pixel(At(8, 52)), Colour(colours::kBackground));
    QCOMPARE(image.pixel(QPoint(160, 40)), Colour(colours::kBarLine));  // bar line at tick 16
  }

  void AQuietNoteIsPalerAndTheSeedIsHatched() {
    const QImage image = Paint(Lane());
    const QRgb quiet = image.pixel(At(52, 48));
    const QRgb background = Colour(colours::kBackground);
    QVERIFY(Distance(quiet, background) < Distance(Colour(colours::kChordTone), background));
    QVERIFY(quiet != background);

    int hatch = 0, fill = 0;
    for (int x = 561; x < 639; ++x) {
      const QRgb p = image.pixel(x, At(60, 55).y());
      hatch += p == Colour(colours::kSeedHatch);
      fill += p == Colour(colours::kScaleTone);
    }
    QVERIFY(hatch > 3);
    QVERIFY(fill > 30);
  }

  void AMutedTrackIsDimmed() {
    LaneSnapshot lane = Lane();
    lane.info.muted = true;
    const QImage image = Paint(lane);
    const QRgb background = Colour(colours::kBackground);
    const QRgb chord = image.pixel(At(8, 48));
    QVERIFY(chord != Colour(colours::kChordTone));
    QVERIFY(Distance(chord, background) < Distance(Colour(colours::kChordTone), background) / 2);
  }

  void PitchesOutsideTheRangeWidenIt() {
    LaneSnapshot lane = Lane();
    lane.notes.push_back({60, 4, 70, 127, true, ToneClass::kOther});  // a seed note above the range
    const PitchRows rows = LanePitchRows(lane, {});
    QCOMPARE(rows.low, 48);
    QCOMPARE(rows.high, 70);
    const PitchRows fitted = LanePitchRows(lane, {true});
    QCOMPARE(fitted.low, 46);
    QCOMPARE(fitted.high, 72);
  }

  void TheHarmonyNowAndNext() {
    HarmonyTable table;
    QVERIFY(table.Parse("&Am Am*8 F G*4 &F Bb*8"));
    const HarmonyTimeline timeline(table);
    const HarmonyNowText start = HarmonyNowAt(timeline, 3);
    QCOMPARE(start.chord, QStringLiteral("Am"));
    QCOMPARE(start.key, QStringLiteral("C / Am"));
    QCOMPARE(start.next, QStringLiteral("F"));
    const HarmonyNowText last = HarmonyNowAt(timeline, 28 + 20);
    QCOMPARE(last.chord, QStringLiteral("Bb"));
    QCOMPARE(last.key, QStringLiteral("F / Dm"));
    QCOMPARE(last.next, QStringLiteral("Am"));
    QCOMPARE(HarmonyNowAt(HarmonyTimeline(), 99).next, QString());

    // Eight ticks of Am then F over 160 pixels: the segments alternate, now is marked.
    QImage image(160, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter painter(&image);
      PaintHarmonyStrip(painter, QRectF(0, 0, 160, 30), timeline, 0, 16, int64_t{12});
    }
    QCOMPARE(image.pixel(40, 28), Colour(colours::kSegmentA));
    QCOMPARE(image.pixel(150, 28), Colour(colours::kSegmentB));
    QCOMPARE(image.pixel(120, 28), Colour(colours::kNow));
  }
};

}  // namespace velk

QTEST_MAIN(velk::LanePainterTest)
#include "lane_painter_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/SongPicture.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "draw/HarmonyPainter.h"
#include "draw/LaneColours.h"
#include "draw/LanePainter.h"
#include "files/OutputFile.h"
#include "files/ReplaceFile.h"

namespace velk {
namespace {

namespace colours = lane_colours;

// Pixel sizes of the picture's parts. The plot is 8 pixels a tick, kept between 480 pixels and
// what kMaxWidth leaves after the margins and labels: 4000 - 24 - 190 = 3786.
constexpr int kMargin = 12;
constexpr int kLabelWidth = 190;
constexpr int kTitleHeight = 30;
constexpr int kLegendHeight = 22;
constexpr int kHarmonyHeight = 30;
constexpr int kLaneGap = 8;
constexpr int kRulerHeight = 22;
constexpr int kMinPlotWidth = 480;
constexpr double kMaxPxPerTick = 8;
constexpr int kPxPerRow = 6;  // bars tall enough for outlines and hatching
constexpr int kMinLaneHeight = 60;
constexpr int kMaxLaneHeight = 220;

QColor Rgb(uint32_t rgb) { return QColor::fromRgb(rgb); }

// This sets fitPitchToNotes, so each lane's rows span its notes rather than the track's range. The
// layout and the painters must share these options to agree on row counts.
const LanePaintOptions kPictureLane{true};

// Qt draws text only with an application object; velk-render has none of its own.
class ApplicationForPainting {
 public:
  // An application that already exists is used as it is; app_ then stays empty and nothing is torn
  // down.
  ApplicationForPainting() {
    if (QCoreApplication::instance() == nullptr)
      app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }

 private:
  // These are declared before app_, so they are built before it and destroyed after it. This
  // matters because QGuiApplication keeps argc and argv for as long as it lives.
  int argc_ = 3;
  char name_[12] = "velk-render";
  char option_[10] = "-platform";
  char platform_[10] = "offscreen";
  char* argv_[4] = {name_, option_, platform_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// Each entry is an 18x9 swatch sitting on the text baseline, then its label 24 pixels on. The seed
// sample lays the hatch over the band fill, as a lane marks seed replay.
void PaintLegend(QPainter& p, QPointF at) {
  struct Item {
    uint32_t colour;
    const char* text;
  };
  const Item items[] = {{colours::kChordTone, "chord tone"},
                        {colours::kScaleTone, "scale tone"},
                        {colours::kOther, "other"}};
  const QFontMetricsF metrics(p.font());
  double x = at.x();
  for (const Item& item : items) {
    p.fillRect(QRectF(x, at.y() - 9, 18, 9), Rgb(item.colour));
    x += 24;
    p.setPen(Rgb(colours::kText));
    p.drawText(QPointF(x, at.y()), QString::fromLatin1(item.text));
    x += metrics.horizontalAdvance(QString::fromLatin1(item.text)) + 18;
  }
  p.fillRect(QRectF(x, at.y() - 9, 18, 9), Rgb(colours::kSeedBand));
  p.fillRect(QRectF(x, at.y() - 9, 18, 9), QBrush(Rgb(colours::kSeedHatch), Qt::BDiagPattern));
  x += 24;
  p.drawText(QPointF(x, at.y()), QStringLiteral("seed replayed"));
}

// The ruler's times come from endTick × speed ms. For example, 3000 ticks at 20 ms make 60 s over
// 3786 pixels, about 63 px/s. A 1 s step would put labels 63 px apart, so the step becomes 2 s.
void PaintRuler(QPainter& p, const SongPictureContent& content, const SongPictureLayout& layout) {
  if (content.speed <= 0 || content.endTick <= 0) return;
  const double seconds = static_cast<double>(content.endTick) * content.speed / 1000.0;
  const double pxPerSecond = layout.plotWidth / seconds;
  // A step of 1, 2, 5, 10, 15, 30 or 60 seconds that keeps labels 80 pixels apart or more.
  double step = 60;
  for (double s : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0})
    if (s * pxPerSecond >= 80) {
      step = s;
      break;
    }
  p.setPen(Rgb(colours::kText));
  const QFontMetricsF metrics(p.font());
  // The tolerance keeps a mark that falls exactly on the end from being lost to rounding. Labels
  // read m:ss from t rounded to whole seconds.
  for (double t = 0; t <= seconds + 1e-9; t += step) {
    const double x = layout.plotLeft + t * pxPerSecond;
    p.fillRect(QRectF(x, layout.rulerTop, 1, 5), Rgb(colours::kText));
    const int whole = static_cast<int>(std::lround(t));
    const QString label =
        QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    p.drawText(
        QPointF(x - metrics.horizontalAdvance(label) / 2, layout.rulerTop + 5 + metrics.ascent()),
        label);
  }
}

}  // namespace

// endTick is taken as at least 1, so an empty song still gets a positive width and a harmony span.
// Lanes stack below the strip, each 6 pixels a row, clamped to 60..220. An octave's 13 rows give
// 78 pixels.
SongPictureLayout LayOutSongPicture(const SongPictureContent& content) {
  SongPictureLayout layout;
  const int64_t ticks = std::max<int64_t>(content.endTick, 1);
  const int maxPlot = SongPictureLayout::kMaxWidth - 2 * kMargin - kLabelWidth;
  layout.plotWidth = static_cast<int>(
      std::clamp<double>(static_cast<double>(ticks) * kMaxPxPerTick, kMinPlotWidth, maxPlot));
  layout.plotLeft = kMargin + kLabelWidth;
  layout.width = layout.plotLeft + layout.plotWidth + kMargin;
  layout.harmonyTop = kMargin + kTitleHeight + kLegendHeight;
  layout.harmonyHeight = kHarmonyHeight;
  int y = layout.harmonyTop + kHarmonyHeight + kLaneGap;
  for (const PictureLane& lane : content.lanes) {
    const PitchRows rows = LanePitchRows(lane.lane.info, lane.notes, kPictureLane);
    const int height =
        std::clamp((rows.high - rows.low + 1) * kPxPerRow, kMinLaneHeight, kMaxLaneHeight);
    layout.laneTops.push_back(y);
    layout.laneHeights.push_back(height);
    y += height + kLaneGap;
  }
  layout.rulerTop = y;
  layout.height = y + kRulerHeight + kMargin;
  return layout;
}

bool WriteSongPicture(const SongPictureContent& content, const std::string& path,
                      std::string* problem) {
  auto fail = [&](const std::string& why) {
    if (problem) *problem = why;
    return false;
  };
  // This must exist before any text is drawn and must outlive the painter. It lives until the
  // function returns.
  const ApplicationForPainting application;
  const SongPictureLayout layout = LayOutSongPicture(content);
  // A null image is what a failed allocation yields.
  QImage image(layout.width, layout.height, QImage::Format_RGB32);
  if (image.isNull())
    return fail("Can't make a picture of " + std::to_string(layout.width) + " x " +
                std::to_string(layout.height) + " pixels");
  // A white ground suits the light colour set, which kPictureLane keeps.
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    QFont titleFont = font;
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(Rgb(colours::kText));
    p.drawText(QPointF(kMargin, kMargin + 18), QString::fromStdString(content.title));
    p.setFont(font);
    PaintLegend(p, QPointF(layout.plotLeft, kMargin + kTitleHeight + 12));

    p.drawText(QPointF(kMargin, layout.harmonyTop + 19), QStringLiteral("Harmony"));
    PaintHarmonyStrip(
        p, QRectF(layout.plotLeft, layout.harmonyTop, layout.plotWidth, layout.harmonyHeight),
        content.harmony, 0, std::max<int64_t>(content.endTick, 1), std::nullopt);
    // All painters are built, painting every lane's ground, before any note is handed over.
    // Because of this, notes arriving in any lane order land on finished grounds.
    std::vector<LaneNotePainter> lanes;
    lanes.reserve(content.lanes.size());
    for (size_t i = 0; i < content.lanes.size(); ++i) {
      const QRectF rect(layout.plotLeft, layout.laneTops[i], layout.plotWidth,
                        layout.laneHeights[i]);
      lanes.emplace_back(p, rect, content.lanes[i].lane, content.lanes[i].notes, kPictureLane);
    }
    // Without a note source the lanes show only their ground. A lane index past the last lane is
    // ignored.
    if (content.notes)
      content.notes([&lanes](size_t lane, const LaneNote& note) {
        if (lane < lanes.size()) lanes[lane].Paint(note);
      });
    // Labels go in the column left of the plot, wrapped and centred on their lane.
    p.setPen(Rgb(colours::kText));
    for (size_t i = 0; i < content.lanes.size(); ++i)
      p.drawText(QRectF(kMargin, layout.laneTops[i], kLabelWidth - 8, layout.laneHeights[i]),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                 QString::fromStdString(content.lanes[i].title));
    PaintRuler(p, content, layout);
  }

  // Encoded in memory (the picture's size is bounded), then written as every output is: a write
  // that fails inside the encoder would leave only "libpng error: Write Error", without the
  // system's reason.
  QByteArray png;
  // This is the in-memory encoding the comment above describes.
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
    return fail("Can't write " + path + ": the picture could not be encoded as PNG");
  // OutputFile creates the file beside path; Commit puts it in place. Any earlier return leaves
  // path untouched.
  OutputFile file;
  std::string why;
  if (!file.Create(path, &why)) return fail(why);
  // errno is read straight after the failed write, before anything else can change it.
  if (!WriteAllBytes(file.fd(), reinterpret_cast<const uint8_t*>(png.constData()),
                     static_cast<size_t>(png.size())))
    return fail(CantWrite(file.target(), errno));
  if (!file.Commit(&why)) return fail(why);
  return true;
}

}  // namespace velk

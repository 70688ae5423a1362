// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/HarmonyPainter.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QString>

#include <algorithm>

#include "composition/ChordNames.h"
#include "composition/HarmonyTimeline.h"
#include "draw/LaneColours.h"

namespace velk {
namespace {

QColor Rgb(uint32_t rgb) { return QColor::fromRgb(rgb); }
QString Text(const std::string& s) { return QString::fromStdString(s); }

// The key as its name and its relative minor, such as "C / Am".
QString KeyText(int32_t key) {
  return QString::fromLatin1(KeyName(key).data(), static_cast<qsizetype>(KeyName(key).size())) +
         QStringLiteral(" / ") + Text(RelativeMinorName(key));
}

QString ChordText(const HarmonySegment& s) {
  return s.chord.empty() ? QStringLiteral("-") : Text(s.chord);
}

}  // namespace

// The segment in force at now gives the chord and key; next stays empty when the position has no
// next segment (p.next negative).
HarmonyNowText HarmonyNowAt(const HarmonyTimeline& timeline, int64_t now) {
  const HarmonyPosition p = timeline.At(now);
  const HarmonySegment& s = timeline.segment(p.index);
  HarmonyNowText text{ChordText(s), KeyText(s.key), {}};
  if (p.next >= 0) text.next = ChordText(timeline.segment(p.next));
  return text;
}

void PaintHarmonyStrip(QPainter& painter, const QRectF& rect, const HarmonyTimeline& timeline,
                       int64_t firstTick, int64_t lastTick, std::optional<int64_t> now,
                       const LaneColourSet& colours) {
  // Nothing is drawn for an empty rect or tick range; the check also keeps pxPerTick finite and
  // positive.
  if (rect.width() < 1 || rect.height() < 1 || lastTick <= firstTick) return;
  painter.save();
  painter.setClipRect(rect);
  // A strip 600 pixels wide over ticks 0..1200 gives 0.5 pixels a tick.
  const double pxPerTick = rect.width() / static_cast<double>(lastTick - firstTick);
  auto x = [&](int64_t tick) {
    return rect.left() + static_cast<double>(tick - firstTick) * pxPerTick;
  };
  const QFontMetricsF metrics(painter.font());
  // The baseline that centres the text's height in the strip.
  const double textY = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;

  // Segments alternate their two colours by index parity; a line marks each one's left edge, 2
  // pixels wide where the key changes.
  auto drawSegment = [&](int64_t start, int64_t end, int index, bool keyChanges) {
    const HarmonySegment& s = timeline.segment(index);
    const QRectF box(QPointF(x(start), rect.top()), QPointF(x(end), rect.bottom()));
    painter.fillRect(box, Rgb(index % 2 == 0 ? colours.segmentA : colours.segmentB));
    painter.fillRect(QRectF(box.left(), rect.top(), keyChanges ? 2 : 1, rect.height()),
                     Rgb(colours.segmentLine));
    QString label = ChordText(s);
    if (keyChanges) label = QStringLiteral("[") + Text(s.keyName) + QStringLiteral("] ") + label;
    // Names only where they fit: a long render squeezes a cycle into a few pixels.
    const double left = std::max(box.left(), rect.left()) + 3;
    // The label is drawn only if it fits with 3 pixels to spare at each end of the visible part of
    // the box.
    if (metrics.horizontalAdvance(label) + 6 <= box.right() - left + 3) {
      painter.setPen(Rgb(colours.text));
      painter.drawText(QPointF(left, textY), label);
    }
  };

  const int32_t cycle = timeline.cycleTicks();
  // Without a cycle, segment 0 covers the whole range and shows its key.
  if (cycle <= 0) {
    drawSegment(firstTick, lastTick, 0, true);
  } else {
    const int count = static_cast<int>(timeline.segments().size());
    // Cycles too narrow to tell apart are drawn once each as a whole, not chord by chord.
    const bool chordByChord = static_cast<double>(cycle) * pxPerTick >= count;
    // Starts at the cycle boundary at or before firstTick (negative ticks count from 0): firstTick
    // 2500 with cycle 960 starts at 1920.
    int64_t cycleStart = std::max<int64_t>(firstTick, 0) / cycle * cycle;
    for (; cycleStart < lastTick; cycleStart += cycle) {
      if (!chordByChord) {
        // A whole cycle takes segment 0's colour and label, with no key mark.
        drawSegment(cycleStart, cycleStart + cycle, 0, false);
        continue;
      }
      for (int i = 0; i < count; ++i) {
        const HarmonySegment& s = timeline.segment(i);
        const int64_t start = cycleStart + s.start;
        // Drawing of this cycle stops at the first segment that starts at or past lastTick;
        // segments that end before firstTick are skipped.
        if (start >= lastTick) break;
        if (start + s.length <= firstTick) continue;
        // previous wraps around, so segment 0 compares its key with the last segment of the cycle
        // before; the very first cycle at tick 0 always marks its key.
        const int previous = (i + count - 1) % count;
        const bool keyChanges =
            (cycleStart == 0 && i == 0) || timeline.segment(previous).key != s.key;
        drawSegment(start, start + s.length, i, keyChanges);
      }
    }
  }
  // The now line is 2 pixels wide, centred on its tick, and drawn only inside the range.
  if (now && *now >= firstTick && *now <= lastTick) {
    painter.fillRect(QRectF(x(*now) - 1, rect.top(), 2, rect.height()), Rgb(colours.now));
  }
  painter.restore();
}

void PaintHarmonyNow(QPainter& painter, const QRectF& rect, const HarmonyTimeline& timeline,
                     int64_t now, const LaneColourSet& colours) {
  const HarmonyNowText text = HarmonyNowAt(timeline, now);
  painter.save();
  painter.setClipRect(rect);
  painter.setPen(Rgb(colours.nowText));
  QFont plain = painter.font();
  plain.setBold(false);
  QFont bold = plain;
  bold.setBold(true);
  const QFontMetricsF metrics(plain);
  // The baseline is taken from the plain font's metrics and shared by the bold parts.
  const double baseline = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
  double left = rect.left();
  // Each piece advances left by its width in its own font, so bold and plain pieces run on without
  // gaps.
  auto put = [&](const QString& s, const QFont& font) {
    painter.setFont(font);
    painter.drawText(QPointF(left, baseline), s);
    left += QFontMetricsF(font).horizontalAdvance(s);
  };
  put(text.chord, bold);
  put(QStringLiteral("   key "), plain);
  put(text.key, bold);
  if (!text.next.isEmpty()) {
    put(QStringLiteral("   next "), plain);
    put(text.next, bold);
  }
  painter.restore();
}

}  // namespace velk

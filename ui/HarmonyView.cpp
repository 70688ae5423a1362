// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HarmonyView.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "draw/HarmonyPainter.h"
#include "draw/PaletteLaneColours.h"
#include "harmony/HarmonyTable.h"

namespace velk {
namespace {
constexpr int64_t kMinWindow = 32;
constexpr int64_t kMaxWindow = 256;
}  // namespace

HarmonyView::HarmonyView(QWidget* parent)
    : QWidget(parent), colours_(LaneColoursFor(palette())) {
  // Filled with the console's colour by itself, so that the console behind is not painted again
  // each time the view is.
  setAutoFillBackground(true);
  setToolTip(
      tr("The chord and key in force as the music sounds, the chord that comes next, "
         "and the chords around now (the red line)."));
}

void HarmonyView::SetHarmony(const HarmonyTable& table) {
  timeline_ = HarmonyTimeline(table);
  shownAt_ = timeline_.At(now_);
  update();
}

void HarmonyView::SetPlayedChord(const QString& chord) {
  if (chord == played_) return;
  played_ = chord;
  setAccessibleDescription(played_.isEmpty() ? QString() : QStringLiteral("Played: ") + played_);
  update();
}

// Time moves only the strip; the text changes when the chord in force does.
void HarmonyView::SetNow(int64_t tick) {
  if (tick == now_) return;
  now_ = tick;
  const HarmonyPosition at = timeline_.At(now_);
  if (at.index != shownAt_.index || at.next != shownAt_.next) {
    shownAt_ = at;
    update();
    return;
  }
  update(StripRect().toAlignedRect());
}

// Whole pixels, so that repainting the strip never touches the text's row.
double HarmonyView::TextHeight() const {
  return std::floor(std::min(height() / 2.0, fontMetrics().height() * 1.4));
}

QRectF HarmonyView::StripRect() const {
  const double top = TextHeight();
  return QRectF(0, top, width(), height() - top);
}

int64_t HarmonyView::WindowTicks() const {
  return std::clamp<int64_t>(timeline_.cycleTicks(), kMinWindow, kMaxWindow);
}

QSize HarmonyView::sizeHint() const {
  return QSize(fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 3);
}

void HarmonyView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const double textHeight = TextHeight();
  const QRectF text(2, 0, width() - 4, textHeight);
  if (event->rect().intersects(text.toAlignedRect())) {
    if (played_.isEmpty()) {
      PaintHarmonyNow(painter, text, timeline_, now_, colours_);
    } else {
      // In bold and named as played: the composition's own chord is not in force now.
      painter.save();
      QFont bold = font();
      bold.setBold(true);
      painter.setFont(bold);
      painter.setPen(QColor(static_cast<QRgb>(colours_.nowText)));
      painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       painter.fontMetrics().elidedText(QStringLiteral("Played: ") + played_, Qt::ElideRight,
                                                        static_cast<int>(text.width())));
      painter.restore();
    }
  }
  const int64_t window = WindowTicks();
  const int64_t first = now_ - window / 4;
  PaintHarmonyStrip(painter, StripRect(), timeline_, first, first + window, now_, colours_);
}

void HarmonyView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    colours_ = LaneColoursFor(palette());
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HarmonyView.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "draw/HarmonyPainter.h"
#include "harmony/HarmonyTable.h"

namespace velk {
namespace {
constexpr int64_t kMinWindow = 32;
constexpr int64_t kMaxWindow = 256;
}  // namespace

HarmonyView::HarmonyView(QWidget* parent) : QWidget(parent) {
  setToolTip(
      tr("The chord and key in force as the music sounds, the chord that comes next, "
         "and the chords around now (the red line)."));
}

void HarmonyView::SetHarmony(const HarmonyTable& table) {
  timeline_ = HarmonyTimeline(table);
  update();
}

void HarmonyView::SetNow(int64_t tick) {
  if (tick == now_) return;
  now_ = tick;
  update();
}

int64_t HarmonyView::WindowTicks() const {
  return std::clamp<int64_t>(timeline_.cycleTicks(), kMinWindow, kMaxWindow);
}

QSize HarmonyView::sizeHint() const {
  return QSize(fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 3);
}

void HarmonyView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area(rect());
  const double textHeight = std::min(area.height() / 2, fontMetrics().height() * 1.4);
  PaintHarmonyNow(painter, QRectF(area.left() + 2, area.top(), area.width() - 4, textHeight),
                  timeline_, now_);
  const int64_t window = WindowTicks();
  const int64_t first = now_ - window / 4;
  PaintHarmonyStrip(
      painter,
      QRectF(area.left(), area.top() + textHeight, area.width(), area.height() - textHeight),
      timeline_, first, first + window, now_);
}

}  // namespace velk

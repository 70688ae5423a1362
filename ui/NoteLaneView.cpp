// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NoteLaneView.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

#include "composition/NoteLaneSet.h"
#include "draw/LanePainter.h"
#include "draw/LaneScroll.h"
#include "draw/PaletteLaneColours.h"

namespace velk {
namespace {

LanePaintOptions ViewOptions() {
  LanePaintOptions options;
  options.scrollsByWholePixels = true;
  return options;
}

}  // namespace

NoteLaneView::NoteLaneView(QWidget* parent)
    : QWidget(parent), colours_(LaneColoursFor(palette())) {
  // The painter covers every pixel: nothing behind needs drawing first, and the widget may scroll
  // its own pixels.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(
      tr("The notes as they sound, newest on the right. Dark blue: chord tones; light "
         "blue: other notes of the scale; orange-red: notes outside both. Hatched: the "
         "seed being replayed. Lines: the track's bars. Paler: quieter."));
}

void NoteLaneView::SetSnapshot(LaneSnapshot snapshot) {
  snapshot_ = std::move(snapshot);
  painted_ = false;
  update();
}

void NoteLaneView::Refresh(const NoteLaneSet& lanes, int track, int64_t now, int64_t spanTicks) {
  lanes.Snapshot(track, now, spanTicks, next_);
  // -1: paint it all again.
  const int64_t pixels = painted_ ? LaneScrollPixels(snapshot_, next_, width()).value_or(-1) : -1;
  const bool same =
      pixels == 0 && next_.notes == snapshot_.notes && next_.barLines == snapshot_.barLines;
  std::swap(snapshot_, next_);
  if (same) return;  // the same picture: the tick moved less than a pixel
  painted_ = false;
  if (pixels < 0) {
    update();
    return;
  }
  const int strip = static_cast<int>(pixels) + kLaneEdgeMargin;
  if (pixels > 0) scroll(-static_cast<int>(pixels), 0);
  update(QRect(width() - strip, 0, strip, height()));
  update(QRect(0, 0, kLaneEdgeMargin, height()));
}

QSize NoteLaneView::sizeHint() const { return QSize(240, 120); }

void NoteLaneView::paintEvent(QPaintEvent* event) {
  // Rectangle by rectangle (the strip and an edge): a plain rectangle clips fastest, and only the
  // notes that reach into it are painted.
  QPainter painter(this);
  LanePaintOptions options = ViewOptions();
  options.colours = colours_;
  for (const QRect& part : event->region()) {
    painter.setClipRect(part);
    options.only = QRectF(part);
    PaintLane(painter, QRectF(rect()), snapshot_, options);
  }
  painted_ = true;
}

void NoteLaneView::resizeEvent(QResizeEvent* event) {
  painted_ = false;  // painted at another width: nothing of it can move
  QWidget::resizeEvent(event);
}

void NoteLaneView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    colours_ = LaneColoursFor(palette());
    painted_ = false;  // painted in other colours: nothing of it can move
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace velk

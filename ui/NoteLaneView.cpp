// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NoteLaneView.h"

#include <QPainter>

#include "composition/NoteLaneSet.h"
#include "draw/LanePainter.h"

namespace velk {

NoteLaneView::NoteLaneView(QWidget* parent) : QWidget(parent) {
  // The painter covers every pixel: nothing behind needs drawing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(
      tr("The notes as they sound, newest on the right. Dark blue: chord tones; light "
         "blue: other notes of the scale; orange-red: notes outside both. Hatched: the "
         "seed being replayed. Lines: the track's bars. Paler: quieter."));
}

void NoteLaneView::SetSnapshot(LaneSnapshot snapshot) {
  snapshot_ = std::move(snapshot);
  update();
}

void NoteLaneView::Refresh(const NoteLaneSet& lanes, int track, int64_t now, int64_t spanTicks) {
  lanes.Snapshot(track, now, spanTicks, snapshot_);
  update();
}

QSize NoteLaneView::sizeHint() const { return QSize(240, 120); }

void NoteLaneView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintLane(painter, QRectF(rect()), snapshot_);
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One track's lane in the window: the notes as they sounded over the last bars, the newest at the
// right edge. It shows the last snapshot it was given; a timer in the frame refreshes every lane
// from the lane set about 30 times a second while the music plays. A refresh that changes nothing
// repaints nothing, and one that only moves the lane on scrolls what is shown by whole pixels and
// paints the newest strip (and the edges), not the whole lane. Its colours follow its palette: a
// dark desktop gets dark lanes, painted whole again when the palette changes.
//
// Thread: the user-interface thread.

#include <QWidget>

#include <cstdint>

#include "composition/NoteLane.h"
#include "draw/LaneColours.h"

namespace velk {

class NoteLaneSet;

class NoteLaneView : public QWidget {
  Q_OBJECT

 public:
  explicit NoteLaneView(QWidget* parent = nullptr);

  // Shows snapshot, painting the whole lane again.
  void SetSnapshot(LaneSnapshot snapshot);
  // Takes track's snapshot at now from lanes (no allocation once warm) and repaints what changed.
  // spanTicks 0: the lane's default window, eight of the track's bars.
  void Refresh(const NoteLaneSet& lanes, int track, int64_t now, int64_t spanTicks = 0);

  const LaneSnapshot& snapshot() const { return snapshot_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  LaneSnapshot snapshot_;  // what is shown
  LaneSnapshot next_;      // what a refresh takes, before it is shown
  LaneColourSet colours_;  // from the palette
  // The window's picture of the lane is snapshot_ as painted, with nothing pending: only then
  // may it be moved.
  bool painted_ = false;
};

}  // namespace velk

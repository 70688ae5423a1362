// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One track's lane in the window: the notes as they sounded over the last bars, the newest at the
// right edge. It shows the last snapshot it was given; a timer in the frame refreshes every lane
// from the lane set about 30 times a second while the music plays.
//
// Thread: the user-interface thread.

#include <QWidget>

#include <cstdint>

#include "composition/NoteLane.h"

namespace velk {

class NoteLaneSet;

class NoteLaneView : public QWidget {
  Q_OBJECT

 public:
  explicit NoteLaneView(QWidget* parent = nullptr);

  void SetSnapshot(LaneSnapshot snapshot);
  // Takes track's snapshot at now from lanes into the one it holds (no allocation once warm) and
  // repaints. spanTicks 0: the lane's default window, eight of the track's bars.
  void Refresh(const NoteLaneSet& lanes, int track, int64_t now, int64_t spanTicks = 0);

  const LaneSnapshot& snapshot() const { return snapshot_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LaneSnapshot snapshot_;
};

}  // namespace velk

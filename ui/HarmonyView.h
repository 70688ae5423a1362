// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's view of the harmony: the chord and key in force now and the chord that comes
// next, over a small timeline of the chords around the tick sounding, in colours that follow its
// palette.
//
// Thread: the user-interface thread, the composition model's owner thread, which alone replaces
// the harmony table and so may read it without the tracks' lock.

#include <QRectF>
#include <QWidget>

#include <cstdint>

#include "composition/HarmonyTimeline.h"
#include "draw/LaneColours.h"

namespace velk {

class HarmonyTable;

class HarmonyView : public QWidget {
  Q_OBJECT

 public:
  explicit HarmonyView(QWidget* parent = nullptr);

  // After every parse of the scales and chords text (the table may have changed).
  void SetHarmony(const HarmonyTable& table);
  // The tick sounding now; repaints the strip when it moves, and the text when it changes.
  void SetNow(int64_t tick);
  // The chord played on the input while it is in force ("Am7"), "" when the composition's own
  // harmony is: the text says which, so that a player sees the chord VELK follows.
  void SetPlayedChord(const QString& chord);
  const QString& playedChord() const { return played_; }

  const HarmonyTimeline& timeline() const { return timeline_; }
  int64_t now() const { return now_; }
  // The ticks the timeline shows: a quarter of them behind now, the rest ahead.
  int64_t WindowTicks() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  double TextHeight() const;
  QRectF StripRect() const;

  HarmonyTimeline timeline_;
  int64_t now_ = 0;
  QString played_;
  HarmonyPosition shownAt_;  // what the text says: the chord in force at now_ and the next
  LaneColourSet colours_;    // from the palette
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints the harmony timeline: a strip of chord segments with their names, key changes marked
// and the tick sounding marked; and the chord and key in force with the next chord, as text. The
// console's harmony view and velk-render's picture both paint with it.
//
// Thread: whichever thread owns the painter; the timeline is a plain value.

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

#include "draw/LaneColours.h"

class QPainter;

namespace velk {

class HarmonyTimeline;

// The table's segments over ticks [firstTick, lastTick), repeated cycle after cycle, in rect.
// now, when given, is drawn as a line.
void PaintHarmonyStrip(QPainter& painter, const QRectF& rect, const HarmonyTimeline& timeline,
                       int64_t firstTick, int64_t lastTick, std::optional<int64_t> now,
                       const LaneColourSet& colours = kLightLaneColours);

// "Am   key C / Am   next F" in rect (in colours.nowText): what is in force at now and what
// follows.
void PaintHarmonyNow(QPainter& painter, const QRectF& rect, const HarmonyTimeline& timeline,
                     int64_t now, const LaneColourSet& colours = kLightLaneColours);

// The text PaintHarmonyNow draws, for tests and tool tips.
struct HarmonyNowText {
  QString chord;  // "-" without a chord
  QString key;    // "C / Am"
  QString next;   // empty when the harmony never changes
};
HarmonyNowText HarmonyNowAt(const HarmonyTimeline& timeline, int64_t now);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a lane painted on the whole-pixel grid (LanePaintOptions::scrollsByWholePixels) can show
// its next snapshot by moving what it painted and painting only the newest strip at the right and
// a margin at each edge, where the painter's clamps to the lane's edges leave their marks. While
// the music plays, every tick moves the whole lane: repainting only the strip is what keeps the
// window light to watch.
//
// Thread: plain values.

#include <cstdint>
#include <optional>

namespace velk {

struct LaneSnapshot;

// Pixels at each edge that are painted again whenever the lane moves: wider than any mark the
// painter's clamps leave there (a bar at least 2 pixels wide, outlines from 4).
inline constexpr int kLaneEdgeMargin = 6;

// The whole pixels shown's picture moves left to become next's, when only the strip it uncovers
// and the edge margins differ (the same track measures, span and pitch rows; every note left of
// shown's now unchanged, and the new ones starting at or after it); nullopt: paint it all again.
std::optional<int64_t> LaneScrollPixels(const LaneSnapshot& shown, const LaneSnapshot& next,
                                        double width);

}  // namespace velk

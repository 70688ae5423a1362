// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole render as one picture: a title, the harmony timeline, then a lane per track with every
// note from the start to the end, painted as the window paints its lanes and written as a PNG.
// The notes are not held: they are painted as they are handed over, so that memory does not grow
// with the length of the song (the picture's size is bounded). This header is Qt-free so that
// velk-render, which has no Qt of its own, can use it.
//
// Thread: the process's main thread. Painting text needs a Qt application object; when the
// process has none, WriteSongPicture makes one on the offscreen platform for the time it draws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "composition/HarmonyTimeline.h"
#include "composition/NoteLane.h"
#include "draw/LaneNoteSummary.h"

namespace velk {

struct PictureLane {
  std::string title;      // "0  Acoustic Grand Piano"
  LaneSnapshot lane;      // now = span = endTick, without notes: the content hands them over
  LaneNoteSummary notes;  // of every note the lane will be given
};

// Paints one note into the lane at index lane.
using PictureNotePainter = std::function<void(size_t lane, const LaneNote& note)>;

struct SongPictureContent {
  std::string title;
  HarmonyTimeline harmony;
  std::vector<PictureLane> lanes;
  int64_t endTick = 0;
  int32_t speed = 0;  // milliseconds a tick, for the time ruler; 0: no ruler
  // Hands every note of every lane to paint, each lane's notes in their order, lanes in any
  // order; called once, while the picture is painted. None: lanes without notes.
  std::function<void(const PictureNotePainter& paint)> notes;
};

// Where everything goes, in pixels: what the picture's readers (and its tests) may rely on.
struct SongPictureLayout {
  static constexpr int kMaxWidth = 4000;
  int width = 0, height = 0;
  int plotLeft = 0, plotWidth = 0;  // the time axis, shared by the strip and the lanes
  int harmonyTop = 0, harmonyHeight = 0;
  std::vector<int> laneTops, laneHeights;
  int rulerTop = 0;
};
SongPictureLayout LayOutSongPicture(const SongPictureContent& content);

// Writes the picture beside path and renames it over path once complete. false: *problem (when
// given) says why, and path is left as it was.
bool WriteSongPicture(const SongPictureContent& content, const std::string& path,
                      std::string* problem);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velk-render's picture of what it rendered: every note of every track over the whole length,
// drawn as the window draws its lanes, under the harmony timeline, written as a PNG.
//
// The notes are taken the way the window's lanes take them, from the transport, by playing the
// composition again with the same seed: the same file, seed and length give the same notes as
// the .mid. main.cpp offers it as an option beside -o:
//
//   --png OUT.png   also draw the music as a picture
//
//   const uint32_t used = seed ? *seed : velk::FreshSeed();  // one seed for the music and the
//   picture const velk::RenderedSong rendered = song.Render(used, limit);
//   ...write the .mid or .wav as now...
//   if (!png.empty()) {
//     std::string problem;
//     if (!velk::RenderPicture(song, used, limit, input, png, &problem)) {
//       std::fprintf(stderr, "VELK: %s\n", problem.c_str());
//       return 1;
//     }
//   }
//
// and tools/velk-render/CMakeLists.txt links velk-render with velk_render_picture when that
// target exists (it needs Qt Gui, so it is built only with VELK_UI).
//
// Thread: the main thread; the random source it seeds is the process's.

#include <cstdint>
#include <string>
#include <vector>

#include "composition/NoteLane.h"
#include "draw/SongPicture.h"

namespace velk {

class CompositionModel;

struct RenderedLanes {
  std::vector<LaneSnapshot> tracks;  // list order; now = span = endTick
  int64_t endTick = 0;               // ticks, or where playback ran out before them
};

// Prepares every track, seeds the random source with seed and fills blocks as HeadlessComposition
// ::Render does, recording each note the transport takes. Notes from ticks on are left out, as the
// .mid leaves them out.
RenderedLanes RecordLanes(CompositionModel& song, uint32_t seed, int64_t ticks);

// What the picture shows: lanes with song's harmony and track names, under title.
SongPictureContent RenderPictureContent(const CompositionModel& song, const RenderedLanes& lanes,
                                        const std::string& title);

// Draws RenderPictureContent into pngPath, written beside it and renamed over it when complete.
bool WriteRenderPicture(const CompositionModel& song, const RenderedLanes& lanes,
                        const std::string& title, const std::string& pngPath, std::string* problem);

// RecordLanes, then WriteRenderPicture with "TITLE  seed N  M:SS at tempo T" as title.
bool RenderPicture(CompositionModel& song, uint32_t seed, int64_t ticks, const std::string& title,
                   const std::string& pngPath, std::string* problem);

}  // namespace velk

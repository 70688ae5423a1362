// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velk-render's picture of what it rendered: every note of every track over the whole length,
// drawn as the window draws its lanes, under the harmony timeline, written as a PNG.
//
// The notes are taken the way the window's lanes take them, from the transport, by playing the
// composition again with the same seed: the same file, seed and length give the same notes as
// the .mid. It is played twice: once to learn each lane's pitch range and seed band, which the
// layout needs before any note is painted, and once to paint the notes as they come, so that
// memory stays flat however long the song. main.cpp offers it as an option beside -o:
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

// The picture's lanes before their notes, from playing the composition once: what each track's
// notes sum up to, and the measures of its lane. Nothing in it grows with the length.
struct LaneSurvey {
  std::vector<LaneSnapshot> tracks;    // list order, without notes; now = span = endTick
  std::vector<LaneNoteSummary> notes;  // of the notes each lane shows
  std::vector<int> restarts;           // times each track started over: its notes are the last
  int64_t ticks = 0;                   // the length asked for
  int64_t endTick = 0;                 // ticks, or where playback ran out before them
};

// Prepares every track, seeds the random source with seed and fills blocks as HeadlessComposition
// ::Render does, summing up each note the transport takes. Notes from the end on are left out,
// as the .mid leaves them out.
LaneSurvey SurveyLanes(CompositionModel& song, uint32_t seed, int64_t ticks);

// Plays the composition again as SurveyLanes did and hands each note a lane shows to paint, in
// each track's order, as it comes: none is kept.
void ReplayLanes(CompositionModel& song, uint32_t seed, const LaneSurvey& survey,
                 const PictureNotePainter& paint);

// Every note each lane shows, kept: for a look at what the picture paints.
struct RenderedLanes {
  std::vector<LaneSnapshot> tracks;  // list order; now = span = endTick
  int64_t endTick = 0;
};
RenderedLanes RecordLanes(CompositionModel& song, uint32_t seed, int64_t ticks);

// What the picture shows: lanes with song's harmony and track names, under title; its notes are
// the survey's, played again, so song and survey must outlive it.
SongPictureContent RenderPictureContent(CompositionModel& song, uint32_t seed,
                                        const LaneSurvey& survey, const std::string& title);

// SurveyLanes, then the picture with "TITLE  seed N  M:SS at tempo T" as title, written into
// pngPath beside it and renamed over it when complete.
bool RenderPicture(CompositionModel& song, uint32_t seed, int64_t ticks, const std::string& title,
                   const std::string& pngPath, std::string* problem);

}  // namespace velk

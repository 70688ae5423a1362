// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/RenderPicture.h"

#include <algorithm>
#include <cstdio>

#include <QString>
#include <QtGlobal>

#include "common/Random.h"
#include "composition/CompositionModel.h"
#include "composition/LaneRecorder.h"
#include "composition/Names.h"
#include "playback/Player.h"

namespace velk {
namespace {

// Keeps every note of a render, track by track: a picture shows the whole length.
class WholeRender : public FetchedNotes {
 public:
  WholeRender(const HarmonyTable& harmony, int trackCount)
      : harmony_(harmony), tracks_(static_cast<size_t>(trackCount)) {}

  void TrackRestarted(int track, const LaneInfo& info) override {
    LaneSnapshot& lane = tracks_[static_cast<size_t>(track)];
    lane.notes.clear();
    lane.info = info;
  }
  void NoteFetched(int track, const CNote& note, bool seedReplay, const LaneInfo& info) override {
    LaneSnapshot& lane = tracks_[static_cast<size_t>(track)];
    lane.info = info;
    lane.notes.push_back(MakeLaneNote(note, seedReplay, harmony_));
  }

  std::vector<LaneSnapshot> Finish(int64_t end) {
    for (LaneSnapshot& lane : tracks_) {
      std::erase_if(lane.notes, [end](const LaneNote& n) { return n.start >= end; });
      lane.now = end;
      lane.span = end;
      lane.barLines.clear();
      const int64_t bar = lane.info.barTicks;
      if (bar > 0 && end / bar <= NoteLane::kMaxBarLines)
        for (int64_t line = 0; line <= end; line += bar) lane.barLines.push_back(line);
    }
    return std::move(tracks_);
  }

 private:
  const HarmonyTable& harmony_;
  std::vector<LaneSnapshot> tracks_;
};

// Qt's own notes while it starts up to draw (such as "XDG_RUNTIME_DIR not set" in a session
// without one) are no business of velk-render's user: only its errors pass, and velk-render
// says itself what went wrong with the picture.
class QuietQt {
 public:
  QuietQt() : previous_(qInstallMessageHandler(&Filter)) { Previous() = previous_; }
  ~QuietQt() { qInstallMessageHandler(previous_); }
  QuietQt(const QuietQt&) = delete;
  QuietQt& operator=(const QuietQt&) = delete;

 private:
  static QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
  }
  static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    if (Previous()) {
      Previous()(type, context, text);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(text));
    }
  }

  QtMessageHandler previous_;
};

}  // namespace

RenderedLanes RecordLanes(CompositionModel& song, uint32_t seed, int64_t ticks) {
  const int count = std::min(song.TrackCount(), kMaxTracks);
  WholeRender whole(song.harmony(), count);
  NullMidiOutput output;
  CPlayer player(output);
  LaneRecorder recorder(song, player, whole);
  player.Attach(&recorder, nullptr);
  for (int i = 0; i < count; ++i) recorder.ApplySettings(i);
  SeedRandom(seed);

  MidiEvent* block = player.buffer1();
  int64_t start = 0;
  bool ranOut = false;
  while (start < ticks) {
    player.FillBlock(block);
    recorder.Flush();
    if (block[0].data1 == MIDI_NOTHING_TO_PLAY) {
      ranOut = true;
      break;
    }
    int n = 0;
    while (n < kBufferEvents - 1 && block[n].data1 != MIDI_END_OF_BLOCK) ++n;
    const int32_t length = block[n].time;  // by value: packed records are not aligned
    start += std::max(length, 0);
  }
  RenderedLanes lanes;
  lanes.endTick = ranOut ? std::min(start, ticks) : ticks;
  lanes.tracks = whole.Finish(lanes.endTick);
  return lanes;
}

SongPictureContent RenderPictureContent(const CompositionModel& song, const RenderedLanes& lanes,
                                        const std::string& title) {
  SongPictureContent content;
  content.title = title;
  content.harmony = HarmonyTimeline(song.harmony());
  content.endTick = lanes.endTick;
  content.speed = song.speed();
  for (size_t i = 0; i < lanes.tracks.size(); ++i) {
    const int track = static_cast<int>(i);
    std::string name = "Track " + std::to_string(track) + "\n" +
                       std::string(InstrumentName(song.TrackProgram(track)));
    if (lanes.tracks[i].info.muted) name += "\n(muted)";
    content.lanes.push_back({std::move(name), lanes.tracks[i]});
  }
  return content;
}

bool WriteRenderPicture(const CompositionModel& song, const RenderedLanes& lanes,
                        const std::string& title, const std::string& pngPath,
                        std::string* problem) {
  const QuietQt quiet;
  return WriteSongPicture(RenderPictureContent(song, lanes, title), pngPath, problem);
}

bool RenderPicture(CompositionModel& song, uint32_t seed, int64_t ticks, const std::string& title,
                   const std::string& pngPath, std::string* problem) {
  const RenderedLanes lanes = RecordLanes(song, seed, ticks);
  const int64_t seconds = (lanes.endTick * song.speed() + 500) / 1000;
  char length[64];
  std::snprintf(length, sizeof length, "%lld:%02lld at tempo %d",
                static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
                kTempoToSpeed / std::max(song.speed(), 1));
  return WriteRenderPicture(song, lanes, title + "   seed " + std::to_string(seed) + "   " + length,
                            pngPath, problem);
}

}  // namespace velk

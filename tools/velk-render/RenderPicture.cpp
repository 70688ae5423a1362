// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/RenderPicture.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include <QString>
#include <QtGlobal>

#include "common/Random.h"
#include "composition/CompositionModel.h"
#include "composition/LaneRecorder.h"
#include "composition/Names.h"
#include "transport/Player.h"

namespace velk {
namespace {

// What a play of the lanes tells, each track's notes in its order.
class LaneListener {
 public:
  virtual ~LaneListener() = default;
  virtual void Restarted(int track, const LaneInfo& info) = 0;
  // The track's measures as of a note it fetched, kept or not.
  virtual void Info(int track, const LaneInfo& info) = 0;
  virtual void Note(int track, const LaneNote& note) = 0;
};

// Passes on each note the transport fetches once it is known to start before the song's end, in
// each track's order. Notes wait only while they lie ahead of the blocks filled, a block's worth.
class LaneFeed : public FetchedNotes {
 public:
  LaneFeed(const HarmonyTable& harmony, int trackCount, LaneListener& listener)
      : harmony_(harmony), listener_(listener), waiting_(static_cast<size_t>(trackCount)) {}

  void TrackRestarted(int track, const LaneInfo& info) override {
    waiting_[static_cast<size_t>(track)].clear();
    listener_.Restarted(track, info);
  }
  void NoteFetched(int track, const CNote& note, bool seedReplay, const LaneInfo& info) override {
    listener_.Info(track, info);
    waiting_[static_cast<size_t>(track)].push_back(MakeLaneNote(note, seedReplay, harmony_));
  }

  // The song ends at tick or later: the notes that start before it are shown.
  void PassBefore(int64_t tick) {
    for (size_t track = 0; track < waiting_.size(); ++track) {
      std::deque<LaneNote>& notes = waiting_[track];
      for (; !notes.empty() && notes.front().start < tick; notes.pop_front())
        listener_.Note(static_cast<int>(track), notes.front());
    }
  }
  // The song ends at end: what starts there or later is not shown.
  void Finish(int64_t end) {
    for (size_t track = 0; track < waiting_.size(); ++track) {
      for (const LaneNote& n : waiting_[track])
        if (n.start < end) listener_.Note(static_cast<int>(track), n);
      waiting_[track].clear();
    }
  }

 private:
  const HarmonyTable& harmony_;
  LaneListener& listener_;
  std::vector<std::deque<LaneNote>> waiting_;
};

// Plays the composition as HeadlessComposition::Render does, telling listener each note a lane
// shows; returns the tick the song ends at.
int64_t PlayLanes(CompositionModel& song, uint32_t seed, int64_t ticks, LaneListener& listener) {
  const int count = std::min(song.TrackCount(), kMaxTracks);
  LaneFeed feed(song.harmony(), count, listener);
  NullMidiOutput output;
  CPlayer player(output);
  LaneRecorder recorder(song, player, feed);
  player.Attach(&recorder);
  for (int i = 0; i < count; ++i) recorder.ApplySettings(i);
  SeedRandom(seed);

  MidiEvent* block = player.buffer1();
  int64_t start = 0;
  bool ranOut = false;
  while (start < ticks) {
    feed.PassBefore(start);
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
  const int64_t end = ranOut ? std::min(start, ticks) : ticks;
  feed.Finish(end);
  return end;
}

class Survey : public LaneListener {
 public:
  explicit Survey(LaneSurvey& survey) : survey_(survey) {}
  void Restarted(int track, const LaneInfo& info) override {
    const auto i = static_cast<size_t>(track);
    survey_.tracks[i].info = info;
    survey_.notes[i] = {};
    ++survey_.restarts[i];
  }
  void Info(int track, const LaneInfo& info) override {
    survey_.tracks[static_cast<size_t>(track)].info = info;
  }
  void Note(int track, const LaneNote& note) override {
    survey_.notes[static_cast<size_t>(track)].Add(note);
  }

 private:
  LaneSurvey& survey_;
};

// Hands on the notes of each track's last start, the ones the survey summed up.
class Replay : public LaneListener {
 public:
  Replay(const LaneSurvey& survey, const PictureNotePainter& paint)
      : survey_(survey), paint_(paint), restarts_(survey.restarts.size()) {}
  void Restarted(int track, const LaneInfo&) override { ++restarts_[static_cast<size_t>(track)]; }
  void Info(int, const LaneInfo&) override {}
  void Note(int track, const LaneNote& note) override {
    const auto i = static_cast<size_t>(track);
    if (restarts_[i] == survey_.restarts[i]) paint_(i, note);
  }

 private:
  const LaneSurvey& survey_;
  const PictureNotePainter& paint_;
  std::vector<int> restarts_;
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

LaneSurvey SurveyLanes(CompositionModel& song, uint32_t seed, int64_t ticks) {
  const auto count = static_cast<size_t>(std::min(song.TrackCount(), kMaxTracks));
  LaneSurvey survey;
  survey.tracks.resize(count);
  survey.notes.resize(count);
  survey.restarts.resize(count);
  survey.ticks = ticks;
  Survey listener(survey);
  survey.endTick = PlayLanes(song, seed, ticks, listener);
  const int64_t end = survey.endTick;
  for (LaneSnapshot& lane : survey.tracks) {
    lane.now = end;
    lane.span = end;
    const int64_t bar = lane.info.barTicks;
    if (bar > 0 && end / bar <= NoteLane::kMaxBarLines)
      for (int64_t line = 0; line <= end; line += bar) lane.barLines.push_back(line);
  }
  return survey;
}

void ReplayLanes(CompositionModel& song, uint32_t seed, const LaneSurvey& survey,
                 const PictureNotePainter& paint) {
  Replay listener(survey, paint);
  PlayLanes(song, seed, survey.ticks, listener);
}

RenderedLanes RecordLanes(CompositionModel& song, uint32_t seed, int64_t ticks) {
  const LaneSurvey survey = SurveyLanes(song, seed, ticks);
  RenderedLanes lanes{survey.tracks, survey.endTick};
  ReplayLanes(song, seed, survey, [&lanes](size_t lane, const LaneNote& note) {
    lanes.tracks[lane].notes.push_back(note);
  });
  return lanes;
}

SongPictureContent RenderPictureContent(CompositionModel& song, uint32_t seed,
                                        const LaneSurvey& survey, const std::string& title) {
  SongPictureContent content;
  content.title = title;
  content.harmony = HarmonyTimeline(song.harmony());
  content.endTick = survey.endTick;
  content.speed = song.speed();
  for (size_t i = 0; i < survey.tracks.size(); ++i) {
    const int track = static_cast<int>(i);
    std::string name = "Track " + std::to_string(track) + "\n" +
                       std::string(InstrumentName(song.TrackProgram(track)));
    if (survey.tracks[i].info.muted) name += "\n(muted)";
    content.lanes.push_back({std::move(name), survey.tracks[i], survey.notes[i]});
  }
  content.notes = [&song, seed, &survey](const PictureNotePainter& paint) {
    ReplayLanes(song, seed, survey, paint);
  };
  return content;
}

bool RenderPicture(CompositionModel& song, uint32_t seed, int64_t ticks, const std::string& title,
                   const std::string& pngPath, std::string* problem) {
  const LaneSurvey survey = SurveyLanes(song, seed, ticks);
  const int64_t seconds = (survey.endTick * song.speed() + 500) / 1000;
  char length[64];
  std::snprintf(length, sizeof length, "%lld:%02lld at tempo %d",
                static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
                kTempoToSpeed / std::max(song.speed(), 1));
  const SongPictureContent content = RenderPictureContent(
      song, seed, survey, title + "   seed " + std::to_string(seed) + "   " + length);
  const QuietQt quiet;
  return WriteSongPicture(content, pngPath, problem);
}

}  // namespace velk

#include "tools/velk-render/HeadlessComposition.h"

#include <algorithm>
#include <deque>
#include <map>

#include "common/MessageService.h"
#include "common/Random.h"
#include "files/CompositionFile.h"
#include "playback/Player.h"
#include "ui/rules/ApplySettings.h"
#include "ui/rules/SliderScales.h"

namespace velk {

bool HeadlessComposition::Load(const std::string& path) {
  ReadResult read = LoadCompositionFile(path);
  if (!read.ok) {
    ShowMessage(read.message);
    return false;
  }
  Take(read.composition);
  return true;
}

void HeadlessComposition::Take(const Composition& c) {
  speed_ = c.speed > 0 ? c.speed : 166;
  std::string message;
  if (c.hasScalesText && !harmony_.Parse(c.scalesText, &message)) ShowMessage(message);
  tracks_.clear();
  for (const TrackRecord& r : c.tracks) {
    Track t;
    t.generator = std::make_unique<CTrackGenerator>();
    t.generator->harmony = &harmony_;
    TrackSettings& s = t.settings;
    s.channel = std::clamp(r.channel, 0, 15);
    s.program = std::clamp(r.program, 0, 127);
    s.mute = r.mute;
    s.autoNormalize = r.autoNormalize;
    s.barBound = r.barBound;
    s.seedLoop = r.seedLoop;
    s.rawFeedback = r.rawFeedback;
    s.firstRange = r.firstRange;
    s.secondRange = r.secondRange;
    for (int k = 0; k < 9; ++k) s.sliders[static_cast<size_t>(k)] = ClampSliderPosition(r.sliders[static_cast<size_t>(k)]);
    for (int j = 0; j < 16; ++j)
      s.sliders[static_cast<size_t>(WeightSlider(j))] = WeightPosition(r.weights[static_cast<size_t>(j)]);
    if (t.seed.ParseSeed(r.seedText)) s.weightsInUse = std::min(t.seed.count(), 16);
    WriteOptions(s, *t.generator);
    tracks_.push_back(std::move(t));
  }
}

bool HeadlessComposition::ApplySettings(int i) {
  Track& t = tracks_[static_cast<size_t>(i)];
  return velk::ApplySettings(t.settings, t.seed, *t.generator);
}

RenderedSong HeadlessComposition::Render(std::optional<uint32_t> seed, int64_t ticks) {
  RenderedSong song;
  song.speed = speed_;
  NullMidiOutput output;
  CPlayer player(output);
  player.Attach(this, nullptr);
  const int count = std::min(TrackCount(), CPlayer::kMaxTracks);
  for (int i = 0; i < count; ++i) {
    song.programs.push_back({0, static_cast<uint8_t>(kProgramChange | TrackChannel(i)),
                             static_cast<uint8_t>(TrackProgram(i)), 0});
    ApplySettings(i);
  }
  if (seed)
    SeedRandom(*seed);
  else
    SeedRandomFromClock();

  // Notes sounding: per channel and pitch, the velocities of note-ons without their note-off.
  std::map<std::pair<int, int>, std::deque<uint8_t>> sounding;
  MidiEvent* block = player.buffer1();
  int64_t start = 0;
  while (start < ticks) {
    player.FillBlock(block);
    if (block[0].data1 == MIDI_NOTHING_TO_PLAY) break;
    int n = 0;
    for (; n < kBufferEvents - 1 && block[n].data1 != MIDI_END_OF_BLOCK; ++n) {
      const MidiEvent& e = block[n];
      song.notes.push_back({start + e.time, e.status, e.data1, e.data2});
      auto& open = sounding[{ChannelOf(e.status), e.data1}];
      if (KindOf(e.status) == kNoteOn)
        open.push_back(e.data2);
      else if (!open.empty())
        open.pop_front();
    }
    const int32_t length = block[n].time;  // by value: packed records are not aligned
    start += std::max(length, 0);
  }
  song.endTick = start;
  for (const auto& [note, velocities] : sounding)
    for (uint8_t velocity : velocities)
      song.closing.push_back({start, StatusOf(kNoteOff, note.first),
                              static_cast<uint8_t>(note.second), velocity});
  return song;
}

}  // namespace velk

#include "tools/velk-render/HeadlessComposition.h"

#include <algorithm>
#include <deque>
#include <map>

#include "common/MessageService.h"
#include "common/Random.h"
#include "files/CompositionFile.h"
#include "playback/Player.h"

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

RenderedSong HeadlessComposition::Render(std::optional<uint32_t> seed, int64_t ticks) {
  RenderedSong song;
  song.speed = speed();
  NullMidiOutput output;
  CPlayer player(output);
  player.Attach(this, nullptr);
  const int count = std::min(TrackCount(), kMaxTracks);
  for (int i = 0; i < count; ++i) {
    song.programs.push_back({0, static_cast<uint8_t>(0xC0 | TrackChannel(i)),
                             static_cast<uint8_t>(TrackProgram(i)), 0});
    ApplySettings(i);
  }
  if (seed)
    SeedRandom(*seed);
  else
    SeedRandomFromClock();

  // Notes sounding: per channel and pitch, the velocities of note-ons without their note-off.
  std::map<std::pair<int, int>, std::deque<uint8_t>> sounding;
  MidiEvent* block = player.m_pMIDIBuf1;
  int64_t start = 0;
  while (start < ticks) {
    player.FillBlock(block);
    if (block[0].data1 == MIDI_NOTHING_TO_PLAY) break;
    int n = 0;
    for (; n < kBufferEvents - 1 && block[n].data1 != MIDI_END_OF_BLOCK; ++n) {
      const MidiEvent& e = block[n];
      song.notes.push_back({start + e.time, e.status, e.data1, e.data2});
      auto& open = sounding[{e.status & 0x0F, e.data1}];
      if ((e.status & 0xF0) == 0x90)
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
      song.closing.push_back({start, static_cast<uint8_t>(0x80 | note.first),
                              static_cast<uint8_t>(note.second), velocity});
  return song;
}

}  // namespace velk

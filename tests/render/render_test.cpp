// SPDX-License-Identifier: GPL-3.0-or-later
// velk-render end to end on the examples: what a person keeps must be a valid, complete MIDI
// file, the same for the same seed, and a WAV that sounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/CompositionFile.h"
#include "midi/MidiBytes.h"
#include "tools/velk-render/HeadlessComposition.h"
#include "tools/velk-render/MidiFileWriter.h"
#include "transport/Player.h"
#include "midi/MidiOutput.h"

namespace velk {
namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Example(const char* name) { return std::string(VELK_EXAMPLES_DIR) + "/" + name; }

int RunRender(const std::string& args) {
  const std::string command = std::string(VELK_RENDER_PROGRAM) + " " + args + " 2>/dev/null";
  return std::system(command.c_str());
}

struct SmfEvent {
  uint64_t time;
  std::vector<uint8_t> bytes;
};

// A strict reader for the one kind of file velk-render writes: format 0, one track, no running
// status. Fails the test on anything else.
std::vector<SmfEvent> ParseSmf(const std::vector<uint8_t>& d, int* division) {
  std::vector<SmfEvent> events;
  EXPECT_GE(d.size(), 22u);
  if (d.size() < 22) return events;
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "MThd");
  EXPECT_EQ(d[9], 0);   // format 0
  EXPECT_EQ(d[11], 1);  // one track
  *division = d[12] << 8 | d[13];
  EXPECT_EQ(std::string(d.begin() + 14, d.begin() + 18), "MTrk");
  const size_t length = static_cast<size_t>(d[18]) << 24 | d[19] << 16 | d[20] << 8 | d[21];
  EXPECT_EQ(length, d.size() - 22);
  size_t i = 22;
  uint64_t t = 0;
  while (i < d.size()) {
    uint64_t delta = 0;
    for (;;) {
      const uint8_t b = d[i++];
      delta = delta << 7 | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    t += delta;
    const uint8_t status = d[i];
    EXPECT_GE(status, 0x80) << "running status at " << i;
    size_t size = KindOf(status) == kProgramChange ? 2 : 3;
    if (status == 0xFF) size = 3 + d[i + 2];
    events.push_back({t, std::vector<uint8_t>(d.begin() + i, d.begin() + i + size)});
    i += size;
  }
  return events;
}

TEST(VelkRender, MidiFileIsCompleteAndRepeatable) {
  const std::string out = testing::TempDir() + "/song.mid";
  ASSERT_EQ(RunRender(Example("e-flat-groove.vel") + " -o " + out + " --seed 11 --ticks 400"), 0);
  const std::vector<uint8_t> bytes = ReadAll(out);
  int division = 0;
  const std::vector<SmfEvent> events = ParseSmf(bytes, &division);
  EXPECT_EQ(division, 96);

  ReadResult song = LoadCompositionFile(Example("e-flat-groove.vel"));
  ASSERT_TRUE(song.ok);
  ASSERT_GE(events.size(), 5u);
  // The tempo first: four ticks of speed milliseconds a quarter note.
  const std::vector<uint8_t> tempo = events[0].bytes;
  ASSERT_EQ(tempo.size(), 6u);
  EXPECT_EQ(tempo[0], 0xFF);
  EXPECT_EQ(tempo[1], 0x51);
  EXPECT_EQ(static_cast<uint32_t>(tempo[3] << 16 | tempo[4] << 8 | tempo[5]),
            static_cast<uint32_t>(song.composition.speed) * 4000);
  // A program change per track, in list order, at time 0.
  for (size_t k = 0; k < song.composition.tracks.size(); ++k) {
    const SmfEvent& e = events[1 + k];
    EXPECT_EQ(e.time, 0u);
    EXPECT_EQ(e.bytes, (std::vector<uint8_t>{
                           StatusOf(kProgramChange, song.composition.tracks[k].channel),
                           static_cast<uint8_t>(song.composition.tracks[k].program)}));
  }
  // Every note-on has its note-off, later or at the same time; the file ends with its end.
  std::map<std::pair<int, int>, std::vector<uint64_t>> open;
  int notes = 0;
  for (const SmfEvent& e : events) {
    if (e.bytes[0] == 0xFF) continue;
    const int kind = KindOf(e.bytes[0]), channel = ChannelOf(e.bytes[0]);
    if (kind == kNoteOn) {
      open[{channel, e.bytes[1]}].push_back(e.time);
      ++notes;
    } else if (kind == kNoteOff) {
      auto& starts = open[{channel, e.bytes[1]}];
      ASSERT_FALSE(starts.empty()) << "note-off without note-on at " << e.time;
      EXPECT_LE(starts.front(), e.time);
      starts.erase(starts.begin());
    }
  }
  for (const auto& [note, starts] : open) EXPECT_TRUE(starts.empty()) << note.second;
  EXPECT_GT(notes, 50);
  EXPECT_EQ(events.back().bytes, (std::vector<uint8_t>{0xFF, 0x2F, 0x00}));

  // The same file, seed and length give the same bytes; another seed other music.
  const std::string again = testing::TempDir() + "/again.mid";
  ASSERT_EQ(RunRender(Example("e-flat-groove.vel") + " -o " + again + " --seed 11 --ticks 400"), 0);
  EXPECT_EQ(ReadAll(again), bytes);
  ASSERT_EQ(RunRender(Example("e-flat-groove.vel") + " -o " + again + " --seed 12 --ticks 400"), 0);
  EXPECT_NE(ReadAll(again), bytes);
}

TEST(VelkRender, StopsBeforeTheLimitAndClosesWhatStillSounds) {
  HeadlessComposition song;
  ASSERT_TRUE(song.Load(Example("a-minor-nocturne.vel")));
  const RenderedSong r = song.Render(5, 100);
  ASSERT_FALSE(r.notes.empty());
  // Notes begin where blocks begin, and no block begins at or after the limit.
  for (const TimedMessage& m : r.notes)
    if (KindOf(m.status) == kNoteOn) {
      EXPECT_LT(m.tick, 100);
    }
  EXPECT_GE(r.endTick, 100);
  EXPECT_LE(r.notes.front().tick, r.notes.back().tick);
  for (const TimedMessage& m : r.closing) {
    EXPECT_EQ(m.tick, r.endTick);
    EXPECT_EQ(KindOf(m.status), kNoteOff);
  }
}

TEST(VelkRender, WavSounds) {
  const std::string out = testing::TempDir() + "/song.wav";
  ASSERT_EQ(RunRender(Example("c-major-song.vel") + " -o " + out + " --seed 2 --seconds 3"), 0);
  const std::vector<uint8_t> wav = ReadAll(out);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  const uint32_t dataBytes = wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<uint32_t>(wav[43]) << 24;
  EXPECT_EQ(dataBytes, wav.size() - 44);
  EXPECT_GT(dataBytes / 4, 44100u * 3);  // the song and its release
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(wav[i] | wav[i + 1] << 8)));
  EXPECT_GT(peak, 1000);
}

TEST(VelkRender, RefusesWhatItCannotDo) {
  EXPECT_EQ(WEXITSTATUS(RunRender("")), 2);
  EXPECT_EQ(WEXITSTATUS(RunRender(Example("c-major-song.vel") + " -o out.aiff")), 2);
  EXPECT_EQ(WEXITSTATUS(RunRender(Example("c-major-song.vel") + " -o x.mid --ticks 5 --seconds 3")), 2);
  EXPECT_EQ(WEXITSTATUS(RunRender("/nonexistent/song.vel -o " + testing::TempDir() + "/x.mid")), 1);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// A take played from the start, without edits, is the song velk-render makes with its seed: the
// player seeds each take as velk-render does, after the tracks are prepared.
TEST(VelkRender, ATakeRendersAgainWithItsSeed) {
  Composition c;
  TrackRecord melody, bass;
  melody.channel = 0;
  melody.seedText = "4C4 D E G8 5C4 4A";
  melody.sliders[kSliderPR] = 40;  // pitch noise: the random source decides the notes
  bass.channel = 1;
  bass.seedText = "2C8 G";
  bass.sliders[kSliderDR] = 40;
  c.tracks = {melody, bass};
  HeadlessComposition song;
  song.Take(c);
  NullMidiOutput output;
  CPlayer player(output);
  player.Attach(&song);
  player.SetTakeSeeds(true);
  EXPECT_FALSE(player.takeSeed());

  std::optional<uint32_t> first;
  for (int take = 0; take < 2; ++take) {
    player.Play(0, 0);
    ASSERT_TRUE(player.takeSeed());
    // The notes of the play's first blocks, as the device is given them.
    std::vector<TimedMessage> played;
    int64_t blockStart = 0;
    for (int k = 0; k < 24; ++k) {
      if (k >= 2) player.OnBufferDone(k % 2 == 0 ? MidiBuffer::kFirst : MidiBuffer::kSecond);
      const MidiEvent* block = k % 2 == 0 ? player.buffer1() : player.buffer2();
      int n = 0;
      for (; block[n].data1 != MIDI_END_OF_BLOCK; ++n)
        played.push_back({blockStart + block[n].time, block[n].status, block[n].data1, block[n].data2});
      blockStart += block[n].time;
    }
    player.Stop();
    ASSERT_GT(played.size(), 20u);  // enough notes for the seed to show
    const RenderedSong rendered = song.Render(*player.takeSeed(), blockStart);
    std::vector<TimedMessage> expected;
    for (const TimedMessage& m : rendered.notes)
      if (m.tick < blockStart) expected.push_back(m);
    std::vector<TimedMessage> heard;
    for (const TimedMessage& m : played)
      if (m.tick < blockStart) heard.push_back(m);
    ASSERT_EQ(heard.size(), expected.size()) << "take " << take;
    for (size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].tick, expected[i].tick) << i;
      EXPECT_EQ(heard[i].data1, expected[i].data1) << i;
    }
    if (first) {
      EXPECT_NE(*first, *player.takeSeed()) << "each take has a seed of its own";
    }
    first = player.takeSeed();
  }
}

}  // namespace
}  // namespace velk

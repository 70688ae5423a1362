// SPDX-License-Identifier: GPL-3.0-or-later
// Where a rendered song ends and what still sounds there: the song ends at its limit whatever
// its blocks hold, and every track closes its own note.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "tests/render/RenderTestSupport.h"
#include "tools/velk-render/HeadlessComposition.h"

namespace velk {

void PrintTo(const TimedMessage& m, std::ostream* os) {
  *os << "{" << m.tick << ", " << std::hex << "0x" << int{m.status} << std::dec << ", "
      << int{m.data1} << ", " << int{m.data2} << "}";
}

namespace {

using render_testing::Example;
using render_testing::Song;

RenderedSong RenderSong(const Composition& c, int64_t limit) {
  HeadlessComposition song;
  song.Take(c);
  return song.Render(1, limit);
}

// Two tracks on one channel play the same pitch; the one with the shorter note stops first. The
// note-off that closes the song must carry the velocity of the note still sounding, and closing
// note-offs come in track order, not by channel.
TEST(SongEnd, EachTrackClosesItsOwnNoteInTrackOrder) {
  const RenderedSong r = RenderSong(Song(100, {{3, "5C8F"}, {3, "5C2P"}, {1, "4C8M"}}), 6);
  const std::vector<TimedMessage> firstNotes(r.notes.begin(), r.notes.begin() + 4);
  EXPECT_EQ(firstNotes, (std::vector<TimedMessage>{{0, 0x93, 60, 127}, {0, 0x93, 60, 64},
                                                   {0, 0x91, 48, 100}, {2, 0x83, 60, 64}}));
  EXPECT_EQ(r.endTick, 6);
  EXPECT_EQ(r.closing, (std::vector<TimedMessage>{{6, 0x83, 60, 127}, {6, 0x81, 48, 100}}));
}

// Sharing a channel must change nothing but the channel: the same notes, and the same closing
// note-offs in the same order, as when every track has a channel of its own and its events
// cannot be mistaken for another track's.
TEST(SongEnd, TracksSharingAChannelCloseAsTracksOfTheirOwn) {
  const char* seeds[] = {"5C2F D E C", "5C4P E G", "5C1M D C D", "4C8F 5C2 E", "5E3P C G"};
  Composition own, shared;
  for (int i = 0; i < 5; ++i) {
    TrackRecord t;
    t.seedText = seeds[i];
    t.sliders[kSliderVol] = 10 * i;  // volumes 100, 90, ... so that velocities tell tracks apart
    t.channel = i;
    own.tracks.push_back(t);
    t.channel = 0;
    shared.tracks.push_back(t);
  }
  auto onChannel0 = [](std::vector<TimedMessage> messages) {
    for (TimedMessage& m : messages) m.status &= 0xF0;
    return messages;
  };
  int closed = 0;
  for (int64_t limit = 1; limit <= 300; limit += 7) {
    SCOPED_TRACE("to tick " + std::to_string(limit));
    const RenderedSong a = RenderSong(own, limit), b = RenderSong(shared, limit);
    ASSERT_EQ(onChannel0(a.notes), b.notes);
    ASSERT_EQ(onChannel0(a.closing), b.closing);
    closed += static_cast<int>(a.closing.size());
  }
  EXPECT_GT(closed, 40);  // the limits cut through sounding notes
}

struct EndCase {
  const char* what;
  const char* seed;
  int64_t limit;
  std::vector<TimedMessage> notes;
  int64_t endTick;
  std::vector<TimedMessage> closing;
};

TEST(SongEnd, EndsAtTheLimitWhateverTheBlocksHold) {
  const EndCase cases[] = {
      {"a note far longer than the song is cut at the limit", "C65536", 6,
       {{0, 0x90, 48, 120}}, 6, {{6, 0x80, 48, 120}}},
      {"a note-off at the limit is kept, a note-on at it is not", "5C4 D4", 4,
       {{0, 0x90, 60, 120}, {4, 0x80, 60, 120}}, 4, {}},
      {"a note starting and ending at the limit is dropped whole", "5C4 D0 E4", 4,
       {{0, 0x90, 60, 120}, {4, 0x80, 60, 120}}, 4, {}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RenderedSong r = RenderSong(Song(166, {{0, c.seed}}), c.limit);
    EXPECT_EQ(r.notes, c.notes);
    EXPECT_EQ(r.endTick, c.endTick);
    EXPECT_EQ(r.closing, c.closing);
  }
}

TEST(SongEnd, PlaybackThatRunsOutEndsWithItsLastBlock) {
  // A track's clock stops a little before 2e9 ticks; the limit lies beyond.
  const RenderedSong r = RenderSong(Song(166, {{0, "C65536"}}), 3'000'000'000);
  ASSERT_FALSE(r.notes.empty());
  EXPECT_LT(r.endTick, 2'000'000'000);
  EXPECT_EQ(r.endTick, r.notes.back().tick);
  EXPECT_EQ(r.notes.back().status, 0x80);
  EXPECT_TRUE(r.closing.empty());
}

// Over real compositions and lengths: nothing after the end, no note-on at it, and with the
// closing note-offs every note that began has ended.
TEST(SongEnd, EveryNoteEndsByTheEnd) {
  for (const char* name : {"a-minor-nocturne.vel", "c-major-song.vel", "e-flat-groove.vel"}) {
    for (int64_t limit : {1, 37, 500}) {
      SCOPED_TRACE(std::string(name) + " to tick " + std::to_string(limit));
      ReadResult read = LoadCompositionFile(Example(name));
      ASSERT_TRUE(read.ok);
      const RenderedSong r = RenderSong(read.composition, limit);
      EXPECT_EQ(r.endTick, limit);
      std::map<std::pair<int, int>, int> open;
      int64_t last = 0;
      std::vector<TimedMessage> all = r.notes;
      all.insert(all.end(), r.closing.begin(), r.closing.end());
      for (const TimedMessage& m : all) {
        EXPECT_GE(m.tick, last);
        last = m.tick;
        int& count = open[{m.status & 0x0F, m.data1}];
        if ((m.status & 0xF0) == 0x90) {
          EXPECT_LT(m.tick, limit);
          ++count;
        } else {
          EXPECT_LE(m.tick, limit);
          EXPECT_GT(count, 0) << "a note-off with no note sounding at " << m.tick;
          --count;
        }
      }
      for (const auto& [note, count] : open) EXPECT_EQ(count, 0) << "pitch " << note.second;
    }
  }
}

}  // namespace
}  // namespace velk

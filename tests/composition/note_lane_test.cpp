// SPDX-License-Identifier: GPL-3.0-or-later
// The lanes: what the transport takes from each track, recorded as it sounds, classified against
// the harmony, and handed to a view only once it has sounded.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/MessageService.h"
#include "common/Random.h"
#include "composition/CompositionModel.h"
#include "composition/LaneRecorder.h"
#include "composition/NoteLaneSet.h"
#include "transport/Player.h"

namespace velk {

// Found by the test library next to LaneNote: readable failure output.
void PrintTo(const LaneNote& n, std::ostream* os) {
  *os << "{start " << n.start << " dur " << n.duration << " pitch " << n.pitch << " vel "
      << n.velocity << (n.seedReplay ? " seed" : " generated") << " tone "
      << static_cast<int>(n.tone) << "}";
}

namespace {

constexpr ToneClass kChord = ToneClass::kChordTone;
constexpr ToneClass kScale = ToneClass::kScaleTone;
constexpr ToneClass kOther = ToneClass::kOther;

// "&C C*16 F*16" worked out by hand: C E G are chord tones for ticks 0..15 of each 32, F A C for
// 16..31; the rest of C major is scale.
ToneClass ExpectedTone(int64_t start, int32_t pitch) {
  const int pc = pitch % 12;
  const bool inC = start % 32 < 16;
  const bool chord = inC ? (pc == 0 || pc == 4 || pc == 7) : (pc == 5 || pc == 9 || pc == 0);
  const bool scale = pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
  return chord ? kChord : scale ? kScale : kOther;
}

struct SentNote {
  int64_t start;
  int64_t end = -1;  // -1: its note-off lies beyond the render
  int pitch;
  int velocity;
};

// Two tracks on channels 0 and 1 played through the transport as the window plays them (Play,
// then a refill per done message) with the lanes recording; the blocks are kept to compare.
class RecordedPlay : public testing::Test {
 protected:
  static constexpr int64_t kTicks = 96;

  RecordedPlay() {
    Composition c;
    c.scalesText = "&C C*16 F*16";
    TrackRecord melody;
    melody.channel = 0;
    melody.seedText = "4C4F DM F#P G 5A E C B";  // 8 notes, 4 ticks each, bar 32
    TrackRecord bass;
    bass.channel = 1;
    bass.mute = true;
    bass.seedText = "3E8 Bb";  // bar 16
    c.tracks = {melody, bass};
    model_.Take(c);
    player_.Attach(&recorder_);
    player_.SetRestartPause(std::chrono::milliseconds(0));
  }

  // Plays until the blocks reach kTicks; returns the notes sent on each channel.
  std::vector<std::vector<SentNote>> Play(int mode = 0, int track = 0) {
    SeedRandom(1);
    std::vector<std::vector<SentNote>> sent(2);
    int64_t blockStart = 0;
    auto take = [&](const MidiEvent* block) {
      if (block[0].data1 == MIDI_NOTHING_TO_PLAY) return false;
      int n = 0;
      for (; block[n].data1 != MIDI_END_OF_BLOCK; ++n) {
        const MidiEvent e = block[n];
        std::vector<SentNote>& notes = sent[static_cast<size_t>(e.status & 0x0F)];
        if ((e.status & 0xF0) == 0x90) {
          notes.push_back({blockStart + e.time, -1, e.data1, e.data2});
        } else {
          for (SentNote& s : notes)
            if (s.end < 0 && s.pitch == e.data1) {
              s.end = blockStart + e.time;
              break;
            }
        }
      }
      blockStart += block[n].time;
      return true;
    };
    player_.Play(mode, track);
    recorder_.Flush();
    bool more = take(player_.buffer1()) && take(player_.buffer2());
    for (int buffer = 0; more && blockStart < kTicks; buffer ^= 1) {
      player_.OnBufferDone(buffer == 0 ? MidiBuffer::kFirst : MidiBuffer::kSecond);
      recorder_.Flush();
      more = take(buffer == 0 ? player_.buffer1() : player_.buffer2());
    }
    return sent;
  }

  LaneSnapshot Everything(int track) const {
    return lanes_.lane(track).Snapshot(1'000'000, 2'000'000);
  }

  MessageRecorder messages_;
  CompositionModel model_;
  NullMidiOutput output_;
  CPlayer player_{output_};
  NoteLaneSet lanes_{model_.harmony()};
  LaneRecorder recorder_{model_, player_, lanes_};
};

TEST_F(RecordedPlay, LanesHoldTheNotesAsTheTransportSentThem) {
  const auto sent = Play();
  for (int track = 0; track < 2; ++track) {
    SCOPED_TRACE(track);
    const std::vector<SentNote>& notes = sent[static_cast<size_t>(track)];
    const LaneSnapshot lane = Everything(track);
    ASSERT_GT(notes.size(), 4u);
    // The lane may hold a note or two taken ahead of the last block's note-ons.
    ASSERT_GE(lane.notes.size(), notes.size());
    for (size_t k = 0; k < notes.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(lane.notes[k].start, notes[k].start);
      EXPECT_EQ(lane.notes[k].pitch, notes[k].pitch);
      EXPECT_EQ(lane.notes[k].velocity, notes[k].velocity);
      if (notes[k].end >= 0) {
        EXPECT_EQ(lane.notes[k].end(), notes[k].end);
      }
    }
  }
  EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(RecordedPlay, SeedNotesAreMarkedAndEveryNoteIsClassifiedAgainstItsChord) {
  Play();
  struct Expected {
    int32_t start, duration, pitch, velocity;
    ToneClass tone;
  };
  const Expected melodySeed[] = {{0, 4, 48, 127, kChord}, {4, 4, 50, 100, kScale},
                                 {8, 4, 54, 64, kOther},  {12, 4, 55, 64, kChord},
                                 {16, 4, 69, 64, kChord}, {20, 4, 64, 64, kScale},
                                 {24, 4, 60, 64, kChord}, {28, 4, 71, 64, kScale}};
  const LaneSnapshot melody = Everything(0);
  ASSERT_GT(melody.notes.size(), std::size(melodySeed));
  for (size_t k = 0; k < std::size(melodySeed); ++k) {
    const Expected& e = melodySeed[k];
    EXPECT_EQ(melody.notes[k], (LaneNote{e.start, e.duration, e.pitch, e.velocity, true, e.tone}))
        << k;
  }
  EXPECT_EQ(melody.info, (LaneInfo{32, 24, 84, false}));

  // The muted bass sends velocity 0; its Bb is neither in C's chord nor in the key.
  const LaneSnapshot bass = Everything(1);
  ASSERT_GT(bass.notes.size(), 2u);
  EXPECT_EQ(bass.notes[0], (LaneNote{0, 8, 40, 0, true, kChord}));
  EXPECT_EQ(bass.notes[1], (LaneNote{8, 8, 46, 0, true, kOther}));
  EXPECT_EQ(bass.info, (LaneInfo{16, 24, 84, true}));

  for (const LaneSnapshot* lane : {&melody, &bass}) {
    const size_t seedCount = lane == &melody ? 8 : 2;
    for (size_t k = 0; k < lane->notes.size(); ++k) {
      const LaneNote& n = lane->notes[k];
      EXPECT_EQ(n.seedReplay, k < seedCount) << k;
      EXPECT_EQ(n.tone, ExpectedTone(n.start, n.pitch)) << k;
    }
  }
}

TEST_F(RecordedPlay, ASnapshotShowsWhatHasSoundedWithinItsWindow) {
  Play();
  // Every note up to tick 96 has been taken, so the lane holds notes that start after now.
  ASSERT_GT(Everything(0).notes.back().start, 40);

  const LaneSnapshot early = lanes_.lane(0).Snapshot(10, 64);
  ASSERT_EQ(early.notes.size(), 3u);  // the notes at 0, 4 and 8; the one at 12 is yet to come
  EXPECT_EQ(early.notes.back().start, 8);
  EXPECT_EQ(early.barLines, std::vector<int64_t>{0});

  // Window [14, 20]: the G at 12 still sounds at 14, the note at 8 ended at 12.
  const LaneSnapshot narrow = lanes_.lane(0).Snapshot(20, 6);
  ASSERT_EQ(narrow.notes.size(), 3u);
  EXPECT_EQ(narrow.notes[0].start, 12);
  EXPECT_EQ(narrow.notes[2].start, 20);

  // The default window is eight of the track's bars.
  lanes_.SetNow(70);
  const LaneSnapshot bass = lanes_.Snapshot(1);
  EXPECT_EQ(bass.span, 8 * 16);
  EXPECT_EQ(bass.barLines, (std::vector<int64_t>{0, 16, 32, 48, 64}));
  for (const LaneNote& n : bass.notes) EXPECT_LE(n.start, 70);
  EXPECT_TRUE(lanes_.Snapshot(kMaxTracks).notes.empty());
}

TEST_F(RecordedPlay, AuditionOfTheSeedRecordsTheSeedOnceAndANewPlayStartsOver) {
  Play();
  ASSERT_GT(Everything(0).notes.size(), 8u);
  // The panel's Prepare: the seed alone, one note a block, until the track runs out.
  Play(CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY, 0);
  const LaneSnapshot melody = Everything(0);
  ASSERT_EQ(melody.notes.size(), 8u);
  for (const LaneNote& n : melody.notes) EXPECT_TRUE(n.seedReplay);
  EXPECT_EQ(melody.notes.back().start, 28);
  // The bass was not prepared for the audition: its lane keeps the last play.
  EXPECT_GT(Everything(1).notes.size(), 2u);
}

LaneNote NumberedNote(int i) {
  return {i, 1, i % 128, i % 100, i % 3 == 0, static_cast<ToneClass>(i % 3)};
}

TEST(NoteLane, KeepsTheNewestNotesWithinItsCapacity) {
  NoteLane lane;
  lane.Restart({16, 40, 80, false});
  const int count = NoteLane::kCapacity + 44;
  for (int i = 0; i < count; ++i) lane.Add(NumberedNote(i));
  const LaneSnapshot all = lane.Snapshot(count, count + 10);
  ASSERT_EQ(all.notes.size(), static_cast<size_t>(NoteLane::kCapacity));
  EXPECT_EQ(all.notes.front(), NumberedNote(44));
  EXPECT_EQ(all.notes.back(), NumberedNote(count - 1));

  lane.Restart({16, 40, 80, false});
  EXPECT_TRUE(lane.Snapshot(count, count).notes.empty());
  lane.Add(NumberedNote(0));
  EXPECT_EQ(lane.Snapshot(5, 10).notes.size(), 1u);
}

// The feeding side runs on while another thread takes snapshots, overtaking the reader now and
// then: every snapshot is an unbroken run of whole notes in order, never a note torn between two.
TEST(NoteLane, SnapshotsTakenWhileFedAreWholeAndInOrder) {
  NoteLane lane;
  constexpr int kNotes = 2000000;
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    for (int i = 0; i < kNotes; ++i) lane.Add(NumberedNote(i));
    done = true;
  });
  std::string fault;  // the first one seen; asserting here would leave the feeder running
  int snapshots = 0;
  LaneSnapshot s;
  while ((!done || snapshots == 0) && fault.empty()) {
    lane.Snapshot(kNotes, kNotes + 1, s);
    ++snapshots;
    if (s.notes.size() > static_cast<size_t>(NoteLane::kCapacity)) fault = "too many notes";
    for (size_t k = 0; k < s.notes.size() && fault.empty(); ++k) {
      if (!(s.notes[k] == NumberedNote(s.notes[k].start)))
        fault = "torn note at " + std::to_string(s.notes[k].start);
      else if (k > 0 && s.notes[k].start != s.notes[k - 1].start + 1)
        fault = "gap after " + std::to_string(s.notes[k - 1].start);
    }
  }
  feeder.join();
  EXPECT_EQ(fault, "");
  lane.Snapshot(kNotes, kNotes + 1, s);
  ASSERT_EQ(s.notes.size(), static_cast<size_t>(NoteLane::kCapacity));
  EXPECT_EQ(s.notes.back(), NumberedNote(kNotes - 1));
}

}  // namespace
}  // namespace velk

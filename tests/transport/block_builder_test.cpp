// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/TransportTestSupport.h"

namespace velk {
namespace {

using testing_support::BlockText;
using testing_support::FakeTracks;

// Fills blocks by hand: on a NullMidiOutput nothing else refills, so each Next overwrites buffer1
// with the following block and renders it through BlockText.
struct Builder : testing::Test {
  NullMidiOutput output;
  FakeTracks tracks;
  CPlayer player{output};
  MidiEvent* buffer = player.buffer1();

  // Attach and the restart pause must come before Play, which prepares the tracks and fills both
  // buffers itself.
  void Start(int mode = 0, int track = 0) {
    player.Attach(&tracks);
    player.SetRestartPause(std::chrono::milliseconds(0));
    player.Play(mode, track);
  }
  std::string Next() {
    player.FillBlock(buffer);
    return BlockText(buffer);
  }
};

TEST_F(Builder, TwoTracksTileTheirTimelines) {
  tracks.Add("5C100M", 0);
  tracks.Add("5E30M", 1);
  Start();
  // Play filled both buffers with the first two blocks.
  EXPECT_EQ(BlockText(player.buffer1()), "0:90:60:100 0:91:64:100 30:81:64:100 end@30");
  EXPECT_EQ(BlockText(player.buffer2()), "0:91:64:100 30:81:64:100 end@30");
  EXPECT_EQ(Next(), "0:91:64:100 30:81:64:100 end@30");
  // Each block ends at the earliest note end of any track, with times counted from its start: C
  // lasts 100 ticks and E 30, so blocks run 0-30, 30-60, 60-90, then 90-100 where C ends 10 in,
  // then 100-120.
  EXPECT_EQ(Next(), "0:91:64:100 10:80:60:100 end@10");
  EXPECT_EQ(Next(), "0:90:60:100 20:81:64:100 end@20");
  EXPECT_EQ(Next(), "0:91:64:100 30:81:64:100 end@30");
}

TEST_F(Builder, VolumeAndMuteScaleVelocitiesButKeepTheTiming) {
  tracks.Add("5C8F", 0).volume = 50;
  tracks.Add("5E8F", 1).mute = true;
  tracks.Add("5G8F", 2).channel = 99;  // a damaged channel never reaches a status byte
  Start();
  // The seed velocity is 127, so half volume gives 127*50/100 = 63 by integer division, and mute
  // gives 0. Channel 99 comes out as 0x9F, not as its low nibble 3.
  EXPECT_EQ(BlockText(player.buffer1()),
            "0:90:60:63 0:91:64:0 0:9F:67:127 8:80:60:63 8:81:64:0 8:8F:67:127 end@8");
}

TEST_F(Builder, NothingToPlayWithoutTracksOrNotes) {
  Start();
  EXPECT_EQ(BlockText(player.buffer1()), "nothing@1000");
  // ApplySettings makes an empty seed's generator inactive and returns false, so the track is
  // marked exhausted instead of playing.
  tracks.Add("", 0);  // no seed: the track stays silent
  Start();
  EXPECT_EQ(BlockText(player.buffer1()), "nothing@1000");
  EXPECT_EQ(player.trackState(0) & CPlayer::TRACK_EXHAUSTED, CPlayer::TRACK_EXHAUSTED);
}

TEST_F(Builder, LongNoteStaysOpenAcrossBlocks) {
  tracks.Add("5C64", 0);
  tracks.Add("5E8 F", 1);
  Start();
  // The count starts at 3 because Play filled blocks 1 and 2. Each block ends with an 8-tick note
  // of track 1, so the 64-tick note stays on through block 7.
  for (int block = 3; block <= 7; ++block) {
    Next();
    EXPECT_EQ(player.trackState(0), CPlayer::NOTE_ON_SENT) << block;
  }
  // The eighth block of 8 ticks ends where the long note does.
  EXPECT_EQ(Next(), "0:91:65:120 8:80:60:120 8:81:65:120 end@8");
}

TEST_F(Builder, SoloAuditionPlaysTheSeedOneNoteABlock) {
  tracks.Add("C", 0);
  tracks.Add("5C8 D4 E2P", 3);
  Start(CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY, 1);
  // Play itself takes the first two seed notes of track 1 on channel 3, and each FillSoloBlock
  // takes one more until the seed runs out.
  EXPECT_EQ(BlockText(player.buffer1()), "0:93:60:120 8:83:60:120 end@8");
  EXPECT_EQ(BlockText(player.buffer2()), "0:93:62:120 4:83:62:120 end@4");
  player.FillSoloBlock(buffer, 1);
  EXPECT_EQ(BlockText(buffer), "0:93:64:64 2:83:64:64 end@2");
  for (int i = 0; i < 3; ++i) {
    player.FillSoloBlock(buffer, 1);
    EXPECT_EQ(BlockText(buffer), "nothing@1000");
  }
  EXPECT_EQ(tracks.applied, 1);  // only the auditioned track was prepared
}

TEST_F(Builder, MarkersWriteOnlyTimeAndData1) {
  Start();
  buffer[0] = MidiEvent{7, 0x12, 0, 0x34};
  player.FillBlock(buffer);
  EXPECT_EQ(buffer[0].time, 1000);
  EXPECT_EQ(buffer[0].data1, 254);
  EXPECT_EQ(buffer[0].status, 0x12);
  EXPECT_EQ(buffer[0].data2, 0x34);
}

TEST_F(Builder, EveryNoteEndsEvenWhenTheOtherTracksRunOut) {
  // Seed only: the short track runs out while the long note still sounds.
  tracks.Add("5C100", 0);
  tracks.Add("5E30 E", 1);
  Start(CPlayer::PLAY_SEED_ONLY, 0);
  std::vector<std::string> blocks;
  for (MidiEvent* b : {player.buffer1(), player.buffer2()}) blocks.push_back(BlockText(b));
  for (int i = 0; i < 4; ++i) blocks.push_back(Next());
  // E twice covers ticks 0-60, and after that only C sounds, so the third block runs from 60 to
  // 100 and holds just C's note-off, 40 ticks in.
  EXPECT_EQ(blocks[2], "40:80:60:120 end@40");
  EXPECT_EQ(blocks[3], "nothing@1000");
}

// Every block here is 4096 ticks, so 16 blocks already reach tick 65536. The loop fills 40 more
// after Play's two and checks that note starts go past the 16-bit range.
TEST_F(Builder, PlaysPastTheSixteenBitTickRange) {
  tracks.Add("5C4096 D4096", 0);
  tracks.Add("5E4096", 1);
  Start();
  for (int i = 0; i < 40; ++i) {
    std::string text = Next();
    ASSERT_NE(text, "nothing@1000");
  }
  EXPECT_GT(player.note(0).start, 65535);
}

}  // namespace
}  // namespace velk

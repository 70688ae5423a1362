// SPDX-License-Identifier: GPL-3.0-or-later
// Resume: the music goes on after a Stop from each track's first note not heard, without
// preparing the tracks again.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/support/TransportTestSupport.h"

namespace velk {
namespace {

// Per channel, the pitches of the note-ons that sounded (not withdrawn by Stop).
std::map<int, std::vector<int>> Heard(const RecordingLog& log) {
  std::map<int, std::vector<int>> heard;
  for (const RecordedMessage& m : log.Messages())
    if (m.scheduled && !m.cancelled && KindOf(m.status) == kNoteOn)
      heard[ChannelOf(m.status)].push_back(m.data1);
  return heard;
}

struct Resume : testing::Test, testing_support::ManualPlayback {
  // Tracks whose generated notes depend on no random draw (every note a chord tone, no noise),
  // so that a track's notes are the same whatever order the tracks are asked in.
  void AddTracks() {
    tracks.tracks.clear();
    tracks.Add("5C3 E G 6C 5G E D", 0);
    tracks.Add("3C5 G E", 1);
    tracks.Add("6E1 G", 2);
    tracks.configure = [](CTrackGenerator& g) { g.chordBias = 10; };
  }
  void SetUp() override {
    StartTransport();
    player->SetTempoFromSpeed(37);
  }
};

// Played on without a stop, and stopped and resumed at the same place: each track's notes heard
// before the stop and after the resume are the ones it plays without the stop, none missing (not
// even those handed over ahead and withdrawn by the stop) and none twice (not the one the stop
// cut). On a device handed notes the usual look-ahead ahead, and on one that queues them further.
TEST_F(Resume, GoesOnFromEachTracksNextNote) {
  for (const double queue : {0.0, kQueueAheadMs}) {
    SCOPED_TRACE(queue);
    queueAheadMs = queue;
    AddTracks();
    player->Play(0, 0);
    RunFor(4000);
    player->Stop();
    const auto whole = Heard(*device);

    AddTracks();
    player->Play(0, 0);
    RunFor(1500);
    player->Stop();
    const auto before = Heard(*device);
    RunFor(500);
    const int applied = tracks.applied;
    player->Resume();
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(tracks.applied, applied);  // the tracks are not prepared again
    RunFor(2000);
    player->Stop();
    const auto after = Heard(*device);

    for (int channel : {0, 1, 2}) {
      SCOPED_TRACE(channel);
      const std::vector<int>& a = before.at(channel);
      const std::vector<int>& b = after.at(channel);
      ASSERT_GT(a.size(), 3u);
      ASSERT_GT(b.size(), 3u);
      std::vector<int> joined = a;
      joined.insert(joined.end(), b.begin(), b.end());
      ASSERT_LE(joined.size(), whole.at(channel).size());
      EXPECT_EQ(joined, std::vector<int>(whole.at(channel).begin(),
                                         whole.at(channel).begin() + joined.size()));
    }
  }
}

// Nothing to go on from: Resume plays the whole composition from its seeds, once prepared.
TEST_F(Resume, WithNothingToGoOnFromPlays) {
  AddTracks();
  player->Resume();  // never played
  EXPECT_EQ(tracks.applied, 3);
  RunFor(100);
  player->Resume();  // playing already: nothing changes
  EXPECT_EQ(opened, 1);
  player->Stop();
  EXPECT_EQ(Heard(*device)[0].front(), 60);

  player->Play(CPlayer::PLAY_SOLO, 1);  // a track's audition, stopped
  RunFor(100);
  player->Stop();
  player->Resume();
  EXPECT_EQ(tracks.applied, 3 + 1 + 3);
  EXPECT_EQ(player->mode(), 0);
  RunFor(100);
  player->Stop();
  EXPECT_EQ(Heard(*device)[0].front(), 60);
  EXPECT_EQ(Heard(*device)[2].front(), 76);
}

}  // namespace
}  // namespace velk

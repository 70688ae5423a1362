// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded performance, read back from its file, is what the device was given: played through
// the real output library on a manual clock, with live changes while it plays, then compared
// event for event with the device's own log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "composition/PerformanceRecording.h"
#include "files/MidiFile.h"
#include "playback/MidiBytes.h"
#include "tests/playback/PlaybackTestSupport.h"

namespace velk {
namespace {

// A channel message read back, at the milliseconds the file's own tempo map puts it.
struct ReadBack {
  double ms;
  double halfTickMs;  // half a MIDI tick at the tempo there
  std::vector<uint8_t> bytes;
};

uint32_t TempoValue(const MidiFileEvent& e) {
  return static_cast<uint32_t>(e.bytes[3] << 16 | e.bytes[4] << 8 | e.bytes[5]);
}
bool IsTempo(const MidiFileEvent& e) {
  return e.bytes.size() == 6 && e.bytes[0] == kMidiMeta && e.bytes[1] == kMetaTempo;
}

// Each track's channel messages with their times, through the tempo events of the first track.
std::vector<std::vector<ReadBack>> ReadBackTimes(const MidiFile& file, double startMs) {
  std::vector<std::pair<uint64_t, uint32_t>> tempos;
  for (const MidiFileEvent& e : file.tracks[0].events)
    if (IsTempo(e)) tempos.emplace_back(e.tick, TempoValue(e));
  const auto msAt = [&](uint64_t tick, double* halfTickMs) {
    double ms = startMs;
    for (size_t k = 0; k < tempos.size() && tempos[k].first <= tick; ++k) {
      const uint64_t until = k + 1 < tempos.size() ? std::min(tick, tempos[k + 1].first) : tick;
      const double msPerTick = tempos[k].second / 1000.0 / file.division;
      ms += static_cast<double>(until - tempos[k].first) * msPerTick;
      *halfTickMs = msPerTick / 2;
    }
    return ms;
  };
  std::vector<std::vector<ReadBack>> tracks(file.tracks.size());
  for (size_t t = 0; t < file.tracks.size(); ++t)
    for (const MidiFileEvent& e : file.tracks[t].events) {
      if (e.bytes[0] == kMidiMeta) continue;
      ReadBack r{0, 0, e.bytes};
      r.ms = msAt(e.tick, &r.halfTickMs);
      tracks[t].push_back(r);
    }
  return tracks;
}

struct Recording : testing::Test, testing_support::ManualPlayback {
  std::filesystem::path folder;

  void SetUp() override {
    StartTransport();
    library.setRestMs(31);  // at 5 ms a tick, a rest lasts a fraction of a tick
    folder = std::filesystem::temp_directory_path() /
             ("velk-recording-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    player->Stop();
    std::filesystem::remove_all(folder);
  }
  std::shared_ptr<PerformanceRecording> PlayRecording(int mode = 0) {
    auto recording = std::make_shared<PerformanceRecording>(Channels());
    player->Play(mode, 0, recording);
    return recording;
  }
  std::vector<int> Channels() const {
    std::vector<int> channels;
    for (const auto& t : tracks.tracks) channels.push_back(t.channel);
    return channels;
  }
  std::vector<std::string> Names(const MidiFile& file) const {
    std::vector<std::string> names;
    for (size_t t = 1; t < file.tracks.size(); ++t) {
      const auto& first = file.tracks[t].events.at(0);
      EXPECT_EQ(first.tick, 0u);
      EXPECT_EQ(first.bytes[1], kMetaTrackName);
      names.emplace_back(first.bytes.begin() + 3, first.bytes.end());
    }
    return names;
  }
};

struct Performance {
  const char* name;
  bool playingBefore;  // Record turned on while playing: the play starts again
  int mode;
  std::function<void(Recording&)> live;
};

TEST_F(Recording, TheFileHoldsWhatTheDeviceWasGiven) {
  const Performance performances[] = {
      {"live changes", false, 0,
       [](Recording& r) {
         r.RunFor(120);
         r.tracks.tracks[1].volume = 40;  // a slider: heard in the velocities
         r.RunFor(90);
         r.player->ChangeTempo(400);  // 37 ms a tick
         r.RunFor(700);
         r.player->output().SendEvent(StatusOf(kProgramChange, 5), 33, 0);
         r.tracks.tracks[0].mute = true;
         r.RunFor(400);
         r.player->SetTempoFromSpeed(6);
         r.tracks.tracks[0].mute = false;
         r.RunFor(150);
       }},
      {"started again while playing", true, 0, [](Recording& r) { r.RunFor(200); }},
      // An audition plays the seed, then rests: the timeline pauses while the tick stands.
      {"rests and a tempo change while resting", false,
       CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY,
       [](Recording& r) {
         r.RunFor(100);
         r.player->ChangeTempo(300);
         r.RunFor(300);
       }},
  };
  for (const Performance& p : performances) {
    SCOPED_TRACE(p.name);
    tracks.tracks.clear();
    tracks.Add("5C4 D E G8", 2).program = 41;
    tracks.Add("3C3 E2", 5).program = 7;
    tracks.Add("4G6", 2);  // shares channel 2 with the first track
    player->SetTempoFromSpeed(5);
    if (p.playingBefore) {
      player->Play(0, 0);
      RunFor(100);
    }
    const auto recording = PlayRecording(p.mode);
    p.live(*this);
    // The transport's Stop stops the library, then closes it, which silences the device once
    // more: what comes after the stop does not belong to the play.
    library.Stop();
    const std::vector<RecordedMessage> log = device->Messages();
    player->Stop();
    library.SetTap(nullptr);
    ASSERT_TRUE(recording->stopped());

    const std::string path = (folder / "take.mid").string();
    ASSERT_EQ(SaveMidiFile(path, recording->ToMidiFile()), "");
    MidiFile file;
    std::string problem;
    ASSERT_TRUE(LoadMidiFile(path, &file, &problem)) << problem;
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division, 96);
    ASSERT_EQ(file.tracks.size(), 4u);
    EXPECT_EQ(Names(file), (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));

    // What the device was given and kept, in the order it sounds, in the file track of the
    // first VELK track on its channel; the rest (All Notes Off on unused channels) in the first.
    std::vector<RecordedMessage> given;
    for (const RecordedMessage& m : log)
      if (!m.cancelled) given.push_back(m);
    std::stable_sort(given.begin(), given.end(),
                     [](const auto& a, const auto& b) { return a.dueMs < b.dueMs; });
    std::vector<std::vector<RecordedMessage>> expected(4);
    for (const RecordedMessage& m : given) {
      const int channel = ChannelOf(m.status);
      expected[channel == 2 ? 1 : channel == 5 ? 2 : 0].push_back(m);
    }
    const double startMs = recording->startMs();
    const auto read = ReadBackTimes(file, startMs);
    for (size_t t = 0; t < 4; ++t) {
      ASSERT_EQ(read[t].size(), expected[t].size()) << "track " << t;
      for (size_t i = 0; i < read[t].size(); ++i) {
        const RecordedMessage& m = expected[t][i];
        const std::vector<uint8_t> bytes(
            {m.status, m.data1, m.data2});
        EXPECT_EQ(read[t][i].bytes,
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + ChannelMessageSize(m.status)))
            << "track " << t << " event " << i;
        EXPECT_LE(std::abs(read[t][i].ms - std::max(m.dueMs, startMs)), read[t][i].halfTickMs + 1e-9)
            << "track " << t << " event " << i;
      }
    }
    // A track begins with its instrument; the third shares the first's channel and so holds
    // nothing but its name.
    EXPECT_EQ(read[1].at(0).bytes, (std::vector<uint8_t>{StatusOf(kProgramChange, 2), 41}));
    EXPECT_EQ(read[1].at(0).ms, startMs);
    if (p.mode == 0) {  // an audition sets only its own track's instrument
      EXPECT_EQ(read[2].at(0).bytes, (std::vector<uint8_t>{StatusOf(kProgramChange, 5), 7}));
    }
    EXPECT_TRUE(read[3].empty());
    // The play ends with every note ended: the last events are the stop's All Notes Off.
    EXPECT_EQ(read[1].back().bytes, (std::vector<uint8_t>{StatusOf(kControlChange, 2), kAllNotesOff, 0}));
    player->Stop();
  }
}

TEST_F(Recording, TempoChangesStandInTheFirstTrack) {
  tracks.Add("5C4 D E G8", 0);
  const auto recording = PlayRecording();
  RunFor(100);
  player->ChangeTempo(400);
  RunFor(200);
  player->ChangeTempo(400);  // the same speed: no new tempo
  RunFor(100);
  player->ChangeTempo(100);
  RunFor(100);
  player->Stop();
  const MidiFile file = recording->ToMidiFile();
  // After the stop nothing is taken, not even a play that follows.
  player->Play(0, 0);
  RunFor(100);
  player->Stop();
  for (size_t t = 0; t < file.tracks.size(); ++t)
    EXPECT_EQ(recording->ToMidiFile().tracks[t].events, file.tracks[t].events);

  std::vector<uint32_t> tempos;
  std::vector<uint64_t> ticks;
  for (const MidiFileEvent& e : file.tracks[0].events)
    if (IsTempo(e)) {
      tempos.push_back(TempoValue(e));
      ticks.push_back(e.tick);
    }
  EXPECT_EQ(tempos, (std::vector<uint32_t>{4 * 4000, 37 * 4000, 150 * 4000}));
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[0], 0u);
  EXPECT_LT(ticks[1], ticks[2]);
  // The end of every track is the stop.
  for (const MidiFileTrack& t : file.tracks) {
    EXPECT_EQ(t.endTick, file.tracks[0].endTick);
    EXPECT_GE(t.endTick, t.events.back().tick);
  }
}

TEST_F(Recording, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
  tracks.Add("5C4 D", 0);
  const auto recording = PlayRecording();
  RunFor(100);
  player->Stop();
  std::ofstream(folder / "plain") << "a file, not a folder";
  std::filesystem::create_directory(folder / "folder.mid");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {(folder / "plain" / "take.mid").string(), "Not a directory"},
      {(folder / "folder.mid").string(), "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SaveMidiFile(c.path, recording->ToMidiFile()), "Can't write " + c.path + ": " + c.reason);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.mid", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "folder.mid"));
  }
  // The recording is still there for another name.
  EXPECT_EQ(SaveMidiFile((folder / "take.mid").string(), recording->ToMidiFile()), "");
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded performance, read back from its file, is what the device was given: played through
// the real output library on a manual clock, with live changes while it plays, then compared
// event for event with the device's own log.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "composition/PerformanceRecording.h"
#include "files/MidiFile.h"
#include "midi/MidiBytes.h"
#include "tests/support/TransportTestSupport.h"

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
  MidiFile Saved(PerformanceRecording& recording, const char* name) const {
    const std::string path = (folder / name).string();
    EXPECT_EQ(recording.Save(path), "");
    MidiFile file;
    std::string problem;
    EXPECT_TRUE(LoadMidiFile(path, &file, &problem)) << problem;
    return file;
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

    const MidiFile file = Saved(*recording, "take.mid");
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division, 96);
    ASSERT_EQ(file.tracks.size(), 4u);
    // Named for their channels, as the window names them.
    EXPECT_EQ(Names(file), (std::vector<std::string>{"Track 2", "Track 5", "Track 2"}));

    // What the device was given and kept, in the order it sounds, in the file track of the
    // first VELK track on its channel, but for what changes nothing: a program change repeating
    // the channel's, the velocity-0 note-on of a muted track and its note-off, and All Notes Off
    // on the channels no track uses.
    std::vector<RecordedMessage> given;
    for (const RecordedMessage& m : log)
      if (!m.cancelled) given.push_back(m);
    std::stable_sort(given.begin(), given.end(),
                     [](const auto& a, const auto& b) { return a.dueMs < b.dueMs; });
    std::vector<std::vector<RecordedMessage>> expected(4);
    std::map<int, int> program;
    std::map<std::pair<int, int>, int> sounding;
    size_t left = 0;
    for (const RecordedMessage& m : given) {
      const int channel = ChannelOf(m.status);
      const bool used = channel == 2 || channel == 5;
      int& playing = sounding[{channel, m.data1}];
      bool keep = true;
      if (KindOf(m.status) == kProgramChange) {
        keep = !program.count(channel) || program[channel] != m.data1;
        program[channel] = m.data1;
      } else if (StartsNote(m.status, m.data2)) {
        ++playing;
      } else if (EndsNote(m.status, m.data2)) {
        keep = playing > 0;
        if (keep) --playing;
      } else if (KindOf(m.status) == kControlChange && m.data1 == kAllNotesOff) {
        keep = used;
        for (int key = 0; key < 128; ++key) sounding[{channel, key}] = 0;
      }
      if (!keep) {
        ++left;
        continue;
      }
      expected[channel == 2 ? 1 : channel == 5 ? 2 : 0].push_back(m);
    }
    EXPECT_GT(left, 0u);  // the stop's All Notes Off on 14 channels at least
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
    EXPECT_TRUE(read[0].empty());  // nothing on a channel no track uses
    for (const auto& track : read)
      for (const ReadBack& r : track)
        EXPECT_FALSE(KindOf(r.bytes[0]) == kNoteOn && r.bytes[2] == 0) << "a note a muted track never sounded";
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
  const MidiFile file = Saved(*recording, "take.mid");
  // After the stop nothing is taken, not even a play that follows.
  player->Play(0, 0);
  RunFor(100);
  player->Stop();
  const MidiFile again = Saved(*recording, "again.mid");
  ASSERT_EQ(again.tracks.size(), file.tracks.size());
  for (size_t t = 0; t < file.tracks.size(); ++t)
    EXPECT_EQ(again.tracks[t].events, file.tracks[t].events);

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
    EXPECT_EQ(recording->Save(c.path), "Can't write " + c.path + ": " + c.reason);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.mid", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "folder.mid"));
  }
  // The recording is still there for another name.
  EXPECT_EQ(recording->Save((folder / "take.mid").string()), "");
}

// A long-ish performance as the output library tells it, scripted: program changes before the
// start, messages handed ahead of their time on used, shared and unused channels, messages sent
// at once, speed changes (some to the speed there is), cancels mid-play and at the stop, the
// stop's silencing, and calls after the stop that must be ignored.
struct TapCall {
  enum Kind { kStarted, kMessage, kCancelled, kSpeed, kStopped } kind;
  double ms;
  int speed;
  uint8_t status, data1, data2;
};

std::vector<TapCall> ScriptedPerformance(const std::vector<int>& channels, int minutes) {
  std::vector<TapCall> calls;
  std::mt19937 random(17);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int c : channels)
    calls.push_back({TapCall::kMessage, 3, 0, StatusOf(kProgramChange, c), uint8_t(c * 3), 0});
  double anchorMs = 40, anchorTick = 0;
  int speed = 7;
  calls.push_back({TapCall::kStarted, anchorMs, speed, 0, 0, 0});
  constexpr double kLookaheadMs = 120;
  double tick = 0;
  for (double now = 10; now < minutes * 60000.0; now += 5) {
    for (double due; (due = anchorMs + (tick - anchorTick) * speed) <= now + kLookaheadMs; tick += 0.5) {
      // Most messages on the tracks' channels, a few on channel 15, which no track uses.
      const int channel = pick(20) == 0 ? 15 : channels[static_cast<size_t>(pick(int(channels.size())))];
      const auto pitch = static_cast<uint8_t>(40 + pick(40));
      calls.push_back({TapCall::kMessage, due, 0, StatusOf(pick(2) ? kNoteOn : kNoteOff, channel),
                       pitch, uint8_t(pick(2) ? 90 : 0)});
    }
    const int what = pick(4000);
    if (what < 4) {
      // A new speed from where the device has been given messages, as the library re-anchors.
      anchorMs += (tick - anchorTick) * speed;
      anchorTick = tick;
      speed = what == 0 ? speed : 3 + pick(60);
      calls.push_back({TapCall::kSpeed, anchorMs, speed, 0, 0, 0});
    } else if (what < 8) {
      calls.push_back({TapCall::kMessage, now, 0, StatusOf(kControlChange, channels[0]), 7, uint8_t(pick(128))});
    } else if (what == 8) {
      // What was handed ahead is withdrawn and handed again.
      calls.push_back({TapCall::kCancelled, now, 0, 0, 0, 0});
      tick = std::max(anchorTick, anchorTick + std::floor((now - anchorMs) / speed));
    }
  }
  const double stopMs = minutes * 60000.0;
  calls.push_back({TapCall::kCancelled, stopMs, 0, 0, 0, 0});
  for (int c = 0; c < 16; ++c)
    calls.push_back({TapCall::kMessage, stopMs, 0, StatusOf(kControlChange, c), kAllNotesOff, 0});
  calls.push_back({TapCall::kStopped, stopMs, 0, 0, 0, 0});
  calls.push_back({TapCall::kMessage, stopMs + 5, 0, StatusOf(kNoteOn, channels[0]), 60, 90});
  calls.push_back({TapCall::kStarted, stopMs + 10, 20, 0, 0, 0});
  calls.push_back({TapCall::kSpeed, stopMs + 20, 30, 0, 0, 0});
  return calls;
}

void Feed(MidiTap& tap, const TapCall& c) {
  switch (c.kind) {
    case TapCall::kStarted: tap.Started(c.ms, c.speed); break;
    case TapCall::kMessage: tap.Message(c.ms, c.status, c.data1, c.data2); break;
    case TapCall::kCancelled: tap.Cancelled(c.ms); break;
    case TapCall::kSpeed: tap.SpeedChanged(c.ms, c.speed); break;
    case TapCall::kStopped: tap.Stopped(c.ms); break;
  }
}

// The file of a performance built whole in memory, as VELK first wrote it: every message kept
// (but what changes nothing), the cancelled ones removed, then all sorted into the order they sound and placed through the
// tempo map of all the speeds.
std::vector<uint8_t> WholeFile(const std::vector<int>& channels, const std::vector<TapCall>& calls) {
  struct Timed {
    double dueMs;
    uint8_t status, data1, data2;
    bool beforeStart;
  };
  std::vector<Timed> messages;
  std::vector<std::pair<double, int>> speeds;
  double stopMs = -1;
  for (const TapCall& c : calls) {
    if (stopMs >= 0) break;
    switch (c.kind) {
      case TapCall::kStarted: if (speeds.empty()) speeds.emplace_back(c.ms, c.speed); break;
      case TapCall::kMessage: messages.push_back({c.ms, c.status, c.data1, c.data2, speeds.empty()}); break;
      case TapCall::kCancelled: std::erase_if(messages, [&](const Timed& m) { return m.dueMs > c.ms; }); break;
      case TapCall::kSpeed: if (!speeds.empty()) speeds.emplace_back(c.ms, c.speed); break;
      case TapCall::kStopped: if (!speeds.empty()) stopMs = c.ms; break;
    }
  }
  struct Segment {
    double ms;
    uint64_t tick;
    int speed;
  };
  std::vector<Segment> map = {{speeds[0].first, 0, speeds[0].second}};
  const auto tickAt = [&](double ms) -> uint64_t {
    auto after = std::upper_bound(map.begin(), map.end(), ms,
                                  [](double t, const Segment& s) { return t < s.ms; });
    if (after == map.begin()) return 0;
    const Segment& s = *std::prev(after);
    return s.tick + static_cast<uint64_t>(std::llround((ms - s.ms) * kMidiTicksPerVelkTick / s.speed));
  };
  for (size_t i = 1; i < speeds.size(); ++i) {
    const Segment last = map.back();
    if (speeds[i].second == last.speed) continue;
    const uint64_t tick = std::max(tickAt(speeds[i].first), last.tick);
    map.push_back({last.ms + static_cast<double>(tick - last.tick) * last.speed / kMidiTicksPerVelkTick,
                   tick, speeds[i].second});
  }
  MidiFile file;
  file.tracks.resize(channels.size() + 1);
  for (const Segment& s : map) {
    const auto tempo = TempoEvent(s.speed);
    file.tracks[0].events.push_back({s.tick, {tempo.begin(), tempo.end()}});
  }
  size_t trackOfChannel[16] = {};
  for (size_t i = channels.size(); i-- > 0;) trackOfChannel[channels[i]] = i + 1;
  for (size_t i = 0; i < channels.size(); ++i)
    file.tracks[i + 1].events.push_back({0, MetaEvent(kMetaTrackName, "Track " + std::to_string(channels[i]))});
  std::stable_sort(messages.begin(), messages.end(), [](const Timed& a, const Timed& b) {
    return (a.beforeStart && !b.beforeStart) || (a.beforeStart == b.beforeStart && a.dueMs < b.dueMs);
  });
  uint64_t end = tickAt(stopMs);
  std::array<int, 16> program;
  program.fill(-1);
  std::array<std::array<int, 128>, 16> sounding{};
  for (const Timed& m : messages) {
    // Left out as the recording leaves them out (checked against a device's log above).
    const int channel = ChannelOf(m.status);
    int& playing = sounding[static_cast<size_t>(channel)][m.data1];
    if (KindOf(m.status) == kProgramChange) {
      if (program[static_cast<size_t>(channel)] == m.data1) continue;
      program[static_cast<size_t>(channel)] = m.data1;
    } else if (StartsNote(m.status, m.data2)) {
      ++playing;
    } else if (EndsNote(m.status, m.data2)) {
      if (playing == 0) continue;
      --playing;
    } else if (KindOf(m.status) == kControlChange && m.data1 == kAllNotesOff) {
      sounding[static_cast<size_t>(channel)].fill(0);
      if (!trackOfChannel[channel]) continue;
    }
    const uint64_t tick = m.beforeStart ? 0 : tickAt(m.dueMs);
    const uint8_t bytes[3] = {m.status, m.data1, m.data2};
    file.tracks[trackOfChannel[ChannelOf(m.status)]].events.push_back(
        {tick, {bytes, bytes + ChannelMessageSize(m.status)}});
    end = std::max(end, tick);
  }
  std::stable_sort(file.tracks[0].events.begin(), file.tracks[0].events.end(),
                   [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
  for (MidiFileTrack& track : file.tracks) track.endTick = end;
  return WriteMidiFile(file);
}

struct LongRecording : testing::Test {
  const std::vector<int> channels = {0, 3, 0, 9};  // the third shares the first's channel
  std::filesystem::path folder;

  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("velk-long-recording-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // Feeds the performance, spooling after every spoolEvery calls (0: never before the save).
  void Perform(PerformanceRecording& recording, const std::vector<TapCall>& calls, size_t spoolEvery) {
    for (size_t i = 0; i < calls.size(); ++i) {
      Feed(recording, calls[i]);
      if (spoolEvery && i % spoolEvery == 0) recording.Spool();
    }
  }
  static std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Streamed through its spool, however often the window's timer comes, a long performance makes
// the very file that building it whole in memory made; the spool leaves nothing behind.
TEST_F(LongRecording, WritesWhatTheWholeFileWriterWrote) {
  const auto calls = ScriptedPerformance(channels, 24);
  const std::vector<uint8_t> expected = WholeFile(channels, calls);
  ASSERT_GT(expected.size(), 350000u);  // several spool blocks a track
  for (size_t spoolEvery : {0, 1, 7, 997}) {
    SCOPED_TRACE(spoolEvery);
    PerformanceRecording recording(channels, folder.string());
    Perform(recording, calls, spoolEvery);
    ASSERT_EQ(recording.Save((folder / "take.mid").string()), "");
    EXPECT_EQ(Bytes(folder / "take.mid"), expected);
    std::filesystem::remove(folder / "take.mid");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The disk fills while recording (here a limit on file sizes): the spool keeps what it cannot
// write, the save says why it failed, and once there is room the whole recording is written.
TEST_F(LongRecording, AFullDiskIsToldAndTheRecordingKept) {
  const auto calls = ScriptedPerformance(channels, 8);
  const std::vector<uint8_t> expected = WholeFile(channels, calls);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 20000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  PerformanceRecording recording(channels, folder.string());
  Perform(recording, calls, 7);
  const std::string path = (folder / "take.mid").string();
  const std::string failed = recording.Save(path);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(failed, "Can't write " + path + ": File too large");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(recording.lost());
  ASSERT_EQ(recording.Save(path), "");
  EXPECT_EQ(Bytes(path), expected);
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin in a host: loaded from the build tree's bundle through lilv, fed the host's
// transport and a composition file, its MIDI output compared with velk-render's song; its state
// saved as a host saves a session and restored into a fresh instance.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/plugin/LilvHost.h"
#include "tools/velk-render/HeadlessComposition.h"

namespace velk {
namespace {

using Event = HostEvent;

// The bundle in the build tree.
class Host : public LilvHost {
 public:
  Host(double rate, uint32_t seed) : LilvHost(VELK_LV2_DIR, rate, seed) {}
};

std::string Example(const char* name) { return std::string(VELK_EXAMPLES_DIR) + "/" + name; }

struct Case {
  const char* file;
  uint32_t seed;
  double rate;
  uint32_t period;
};

// Named in a test's name and messages by its fields (gtest would print its padding bytes).
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.file << " seed " << c.seed << " at " << c.rate << " Hz, " << c.period << " frames";
}

class PluginPlaysAsRendered : public ::testing::TestWithParam<Case> {};

constexpr int64_t kTicks = 600;

// velk-render's song for a case, and its events at the frames their ticks fall on.
struct Expected {
  RenderedSong song;
  std::vector<Event> events;
  int64_t endFrame = 0;
};

Expected Render(const Case& c) {
  Expected x;
  HeadlessComposition composition;
  EXPECT_TRUE(composition.Load(Example(c.file)));
  x.song = composition.Render(c.seed, kTicks);
  const auto frameOf = [&](int64_t tick) {
    return std::llround(static_cast<double>(tick) * x.song.speed * c.rate / 1000.0);
  };
  x.endFrame = frameOf(kTicks);
  for (const TimedMessage& m : x.song.programs) x.events.push_back({0, {m.status, m.data1}});
  for (const TimedMessage& m : x.song.notes)
    if (m.tick < kTicks) x.events.push_back({frameOf(m.tick), {m.status, m.data1, m.data2}});
  return x;
}

// Loaded while stopped (nothing plays until the host rolls), then rolling: returns the frame
// the play starts at.
int64_t LoadAndRoll(Host& host, const Case& c, const Expected& x) {
  host.SetFile(Example(c.file));
  host.SetTransport(false, 15000.0 / x.song.speed);
  host.Cycle(c.period);
  host.Cycle(c.period);
  EXPECT_TRUE(host.events().empty());
  host.SetTransport(true, 15000.0 / x.song.speed);
  return host.position();
}

// The host's events before the end, against velk-render's: bytes equal, frames within one.
void ExpectPlayedAsRendered(Host& host, int64_t origin, const Expected& x) {
  std::vector<Event> played;
  for (Event& e : host.events())
    if (e.frame - origin < x.endFrame) played.push_back({e.frame - origin, e.bytes});
  ASSERT_EQ(played.size(), x.events.size());
  int64_t worst = 0;
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].bytes, x.events[i].bytes) << "event " << i;
    worst = std::max(worst, std::abs(played[i].frame - x.events[i].frame));
  }
  EXPECT_LE(worst, 1);
  std::printf("compared %zu events with velk-render's, worst frame difference %lld\n",
              played.size(), static_cast<long long>(worst));
}

// At the composition's own tempo, the plugin's notes are velk-render's, note for note, each
// within one frame of its tick's time.
TEST_P(PluginPlaysAsRendered, NoteForNote) {
  const Case c = GetParam();
  const Expected x = Render(c);
  ASSERT_GT(x.song.notes.size(), 20u);
  Host host(c.rate, c.seed);
  ASSERT_TRUE(host.ready());
  const int64_t origin = LoadAndRoll(host, c, x);
  while (host.position() - origin < x.endFrame) host.Cycle(c.period);
  ExpectPlayedAsRendered(host, origin, x);
}

// Two instances in one host, their cycles and work taking turns on the same threads: each plays
// its own song as if it were alone (no random source or block shared between them).
TEST(PluginInstances, TwoTakingTurnsPlayAsEachAlone) {
  const Case a{"c-major-song.vel", 7, 48000, 256}, b{"e-flat-groove.vel", 11, 48000, 256};
  const Expected xa = Render(a), xb = Render(b);
  Host hostA(a.rate, a.seed), hostB(b.rate, b.seed);
  ASSERT_TRUE(hostA.ready() && hostB.ready());
  const int64_t originA = LoadAndRoll(hostA, a, xa);
  const int64_t originB = LoadAndRoll(hostB, b, xb);
  while (hostA.position() - originA < xa.endFrame || hostB.position() - originB < xb.endFrame) {
    hostA.Cycle(a.period);
    hostB.Cycle(b.period);
  }
  ExpectPlayedAsRendered(hostA, originA, xa);
  ExpectPlayedAsRendered(hostB, originB, xb);
}

INSTANTIATE_TEST_SUITE_P(Periods, PluginPlaysAsRendered,
                         ::testing::Values(Case{"c-major-song.vel", 7, 48000, 64},
                                           Case{"c-major-song.vel", 7, 48000, 1024},
                                           Case{"e-flat-groove.vel", 11, 44100, 1024}));

// (channel, pitch) -> note-ons not yet ended.
using Sounding = std::map<std::pair<int, int>, int>;
void Count(Sounding& sounding, const std::vector<Event>& events) {
  for (const Event& e : events) {
    const int kind = e.bytes[0] & 0xF0, key = e.bytes[0] & 0x0F;
    if (kind == 0x90) ++sounding[{key, e.bytes[1]}];
    if (kind == 0x80 && sounding[{key, e.bytes[1]}] > 0) --sounding[{key, e.bytes[1]}];
  }
}
int Total(const Sounding& sounding) {
  int total = 0;
  for (const auto& [k, n] : sounding) total += n;
  return total;
}

// Stopping the transport ends each sounding note at once; rolling again goes on.
TEST(PluginTransport, StopEndsSoundingNotes) {
  Host host(48000, 3);
  ASSERT_TRUE(host.ready());
  host.SetFile(Example("e-flat-groove.vel"));
  host.Cycle(256);
  host.SetTransport(true, 120);
  for (int i = 0; i < 40; ++i) host.Cycle(256);
  Sounding sounding;
  Count(sounding, host.events());
  ASSERT_GT(Total(sounding), 0) << "a note should be sounding mid-song";
  host.events().clear();
  host.SetTransport(false, 120);
  host.Cycle(256);
  Count(sounding, host.events());
  for (auto& [k, n] : sounding) EXPECT_EQ(n, 0) << "channel " << k.first << " pitch " << k.second;
  host.events().clear();
  host.Cycle(256);
  EXPECT_TRUE(host.events().empty());
  host.SetTransport(true, 120);
  for (int i = 0; i < 40; ++i) host.Cycle(256);
  EXPECT_FALSE(host.events().empty());
}

// A relocation, rolling or stopped, restarts the composition from its beginning at the jump:
// the sounding notes end there, then the notes are velk-render's from tick 0.
TEST(PluginTransport, JumpRestartsFromTheBeginning) {
  const Case c{"e-flat-groove.vel", 11, 48000, 256};
  const Expected x = Render(c);
  const double bpm = 15000.0 / x.song.speed;
  for (const bool rolling : {true, false}) {
    SCOPED_TRACE(rolling ? "jump while rolling" : "jump while stopped");
    Host host(c.rate, c.seed);
    ASSERT_TRUE(host.ready());
    LoadAndRoll(host, c, x);
    for (int i = 0; i < 40; ++i) host.Cycle(c.period);
    Sounding sounding;
    Count(sounding, host.events());
    ASSERT_GT(Total(sounding), 0) << "a note should be sounding mid-song";
    if (!rolling) {
      host.events().clear();
      host.SetTransport(false, bpm);
      host.Cycle(c.period);
      host.Cycle(c.period);
      Count(sounding, host.events());  // Stop ended them
    }
    host.events().clear();
    host.Locate(rolling ? 3 * 48000 : 0);  // forward, or back to the top
    if (!rolling) {
      host.Cycle(c.period);
      host.Cycle(c.period);
      EXPECT_TRUE(host.events().empty());
      host.SetTransport(true, bpm);
    }
    const int64_t origin = host.position();
    while (host.position() - origin < x.endFrame) host.Cycle(c.period);
    // While rolling the notes sounding at the jump end first, at its frame.
    const std::vector<Event> played = host.events();
    const size_t ended = rolling ? static_cast<size_t>(Total(sounding)) : 0;
    ASSERT_GE(played.size(), ended);
    for (size_t i = 0; i < ended; ++i) EXPECT_EQ(played[i].frame, origin) << "note-off " << i;
    Count(sounding, {played.begin(), played.begin() + static_cast<std::ptrdiff_t>(ended)});
    EXPECT_EQ(Total(sounding), 0);
    host.events().erase(host.events().begin(),
                        host.events().begin() + static_cast<std::ptrdiff_t>(ended));
    ExpectPlayedAsRendered(host, origin, x);
  }
}

// A rolling host that missed a few cycles (an xrun) and says so with a frame a little ahead has
// not relocated: the music goes on, note after note, rather than start over.
TEST(PluginTransport, MissedCyclesAreNoJump) {
  const Case c{"e-flat-groove.vel", 11, 48000, 256};
  const Expected x = Render(c);
  Host host(c.rate, c.seed);
  ASSERT_TRUE(host.ready());
  const int64_t origin = LoadAndRoll(host, c, x);
  for (int i = 0; i < 40; ++i) host.Cycle(c.period);
  host.Locate(host.hostFrame() + 4 * c.period);
  while (host.position() - origin < x.endFrame) host.Cycle(c.period);
  std::vector<std::vector<uint8_t>> played;
  for (const Event& e : host.events()) played.push_back(e.bytes);
  ASSERT_GE(played.size(), x.events.size());
  for (size_t i = 0; i < x.events.size(); ++i) EXPECT_EQ(played[i], x.events[i].bytes) << i;
}

// The session keeps the composition's bytes and its seed: a fresh instance restored from the
// saved state (the file gone by then, the seed port set otherwise) plays the same music from
// the start.
TEST(PluginSession, RestoredInstancePlaysTheSameFromTheStart) {
  const Case c{"c-major-song.vel", 7, 48000, 512};
  const Expected x = Render(c);
  const double bpm = 15000.0 / x.song.speed;
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     ("velk-plugin-state-" + std::to_string(getpid()) + ".vel");
  std::filesystem::copy_file(Example(c.file), copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::string saved;
  {
    Host first(c.rate, c.seed);
    ASSERT_TRUE(first.ready());
    first.SetFile(copy.string());
    first.SetTransport(false, bpm);
    first.Cycle(c.period);
    first.SetTransport(true, bpm);
    const int64_t origin = first.position();
    while (first.position() - origin < x.endFrame) first.Cycle(c.period);
    ExpectPlayedAsRendered(first, origin, x);
    saved = first.SaveState();
  }
  std::filesystem::remove(copy);
  ASSERT_NE(saved.find("compositionBytes"), std::string::npos) << saved;

  Host second(c.rate, c.seed + 1);
  ASSERT_TRUE(second.ready());
  ASSERT_TRUE(second.RestoreState(saved));
  second.SetTransport(true, bpm);
  const int64_t origin = second.position();
  while (second.position() - origin < x.endFrame) second.Cycle(c.period);
  ExpectPlayedAsRendered(second, origin, x);
}

// A file that cannot be read leaves the plugin silent.
TEST(PluginFile, MissingFilePlaysNothing) {
  Host host(48000, 1);
  ASSERT_TRUE(host.ready());
  host.SetFile("/nonexistent/none.vel");
  host.SetTransport(true, 120);
  for (int i = 0; i < 20; ++i) host.Cycle(1024);
  EXPECT_TRUE(host.events().empty());
}


// Every note-on's velocity scaled by Volume as a track's volume scales it; nothing else changes.
TEST(PluginControls, VolumeScalesEveryNoteOn) {
  const Case c{"c-major-song.vel", 7, 48000, 256};
  Expected x = Render(c);
  for (Event& e : x.events)
    if ((e.bytes[0] & 0xF0) == 0x90) e.bytes[2] = static_cast<uint8_t>(e.bytes[2] * 40 / 100);
  Host host(c.rate, c.seed);
  ASSERT_TRUE(host.ready());
  ASSERT_TRUE(host.SetControl("volume", 40));
  const int64_t origin = LoadAndRoll(host, c, x);
  while (host.position() - origin < x.endFrame) host.Cycle(c.period);
  ExpectPlayedAsRendered(host, origin, x);
}

// Seed Only: each track plays its seed once, as the whole song begins, then the music stops
// with every note ended.
TEST(PluginControls, SeedOnlyPlaysTheSeedsAndStops) {
  const Case c{"c-major-song.vel", 7, 48000, 1024};
  const Expected x = Render(c);
  Host host(c.rate, c.seed);
  ASSERT_TRUE(host.ready());
  ASSERT_TRUE(host.SetControl("play_mode", 1));
  const int64_t origin = LoadAndRoll(host, c, x);
  while (host.position() - origin < x.endFrame) host.Cycle(c.period);
  std::vector<Event> played;
  for (const Event& e : host.events()) played.push_back({e.frame - origin, e.bytes});
  Sounding sounding;
  Count(sounding, played);
  EXPECT_EQ(Total(sounding), 0);
  ASSERT_GT(played.size(), 3u);
  ASSERT_LT(played.size(), x.events.size() / 2);
  // The seeds' notes are the song's own first notes.
  for (const Event& e : played) {
    if ((e.bytes[0] & 0xF0) != 0x90) continue;
    bool found = false;
    for (const Event& r : x.events) found = found || (r.frame == e.frame && r.bytes == e.bytes);
    EXPECT_TRUE(found) << "note-on at " << e.frame;
  }
}

// The pitch classes of a major scale.
std::vector<int> MajorScale(int key) {
  std::vector<int> scale;
  for (const int step : {0, 2, 4, 5, 7, 9, 11}) scale.push_back((key + step) % 12);
  return scale;
}
bool In(const std::vector<int>& scale, int pitch) {
  return std::find(scale.begin(), scale.end(), pitch % 12) != scale.end();
}

// A chord played into the MIDI input is followed from the next note on: in the chord's own key,
// F# major here, far from the song's C. Let go, the song's harmony returns unless Latch holds
// the chord; with Follow Played Chords off the song plays as written.
TEST(PluginControls, FollowsAPlayedChord) {
  const Case c{"c-major-song.vel", 7, 48000, 256};
  const Expected x = Render(c);
  const std::vector<int> fSharp = MajorScale(6);
  struct Setting {
    bool follow, latch;
  };
  for (const Setting setting : {Setting{true, false}, Setting{true, true}, Setting{false, false}}) {
    SCOPED_TRACE(testing::Message() << "follow " << setting.follow << " latch " << setting.latch);
    Host host(c.rate, c.seed);
    ASSERT_TRUE(host.ready());
    host.SetControl("follow_chords", setting.follow ? 1 : 0);
    host.SetControl("latch", setting.latch ? 1 : 0);
    const int64_t origin = LoadAndRoll(host, c, x);
    while (host.position() - origin < 48000) host.Cycle(c.period);
    for (const uint8_t key : {54, 58, 61}) host.PlayMidi({0x90, key, 100}, 10);
    const int64_t chordAt = host.position() + 10;
    while (host.position() - chordAt < 4 * 48000) host.Cycle(c.period);
    for (const uint8_t key : {54, 58, 61}) host.PlayMidi({0x80, key, 0});
    const int64_t releasedAt = host.position();
    while (host.position() - releasedAt < 6 * 48000) host.Cycle(c.period);

    int held = 0, heldOutside = 0, after = 0, afterOutside = 0;
    for (const Event& e : host.events()) {
      if ((e.bytes[0] & 0xF0) != 0x90 || e.frame < chordAt) continue;
      const bool outside = !In(fSharp, e.bytes[1]);
      if (e.frame < releasedAt) {
        ++held;
        heldOutside += outside;
      } else {
        ++after;
        afterOutside += outside;
      }
    }
    ASSERT_GT(held, 10);
    ASSERT_GT(after, 10);
    if (!setting.follow) {
      while (host.position() - origin < x.endFrame) host.Cycle(c.period);
      ExpectPlayedAsRendered(host, origin, x);
      continue;
    }
    EXPECT_EQ(heldOutside, 0) << "of " << held;
    if (setting.latch)
      EXPECT_EQ(afterOutside, 0) << "of " << after;
    else
      EXPECT_GT(afterOutside, 0) << "of " << after;
    // Refitted notes end as they sounded.
    Sounding sounding;
    Count(sounding, host.events());
    host.events().clear();
    host.SetTransport(false, 15000.0 / x.song.speed);
    host.Cycle(c.period);
    Count(sounding, host.events());
    EXPECT_EQ(Total(sounding), 0);
  }
}

// A composition chosen while rolling waits: the music playing goes on, and the next start plays
// the new one from its beginning, with the seed the Seed port gives by then.
TEST(PluginFile, SecondFileTakesEffectAtTheNextStart) {
  const Case a{"c-major-song.vel", 7, 48000, 512};
  const Case b{"e-flat-groove.vel", 11, 48000, 512};
  const Expected xa = Render(a), xb = Render(b);
  Host host(a.rate, a.seed);
  ASSERT_TRUE(host.ready());
  const int64_t origin = LoadAndRoll(host, a, xa);
  for (int i = 0; i < 20; ++i) host.Cycle(a.period);
  host.SetFile(Example(b.file));
  host.SetControl("seed", static_cast<float>(b.seed));
  while (host.position() - origin < xa.endFrame) host.Cycle(a.period);
  ExpectPlayedAsRendered(host, origin, xa);

  host.SetTransport(false, 15000.0 / xb.song.speed);
  host.Cycle(b.period);
  host.events().clear();
  host.SetTransport(true, 15000.0 / xb.song.speed);
  const int64_t start = host.position();
  while (host.position() - start < xb.endFrame) host.Cycle(b.period);
  ExpectPlayedAsRendered(host, start, xb);
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// A chord played live reaches the notes already taken from the tracks, as they are handed to the
// device: heard after the look-ahead, not a block or two later; without one, nothing changes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "common/Random.h"
#include "harmony/HarmonyTable.h"
#include "harmony/LiveChord.h"
#include "tests/support/TransportTestSupport.h"

namespace velk {
namespace {

HarmonyEntry Chord(const char* text) {
  HarmonyTable table;
  EXPECT_TRUE(table.Parse(text)) << text;
  return table.entry(0);
}

// What sounded: the notes scheduled and not withdrawn by Stop.
std::vector<RecordedMessage> Sounded(const RecordingLog& log) {
  std::vector<RecordedMessage> out;
  for (const RecordedMessage& m : log.Messages()) {
    const int kind = KindOf(m.status);
    if (m.scheduled && !m.cancelled && (kind == kNoteOn || kind == kNoteOff)) out.push_back(m);
  }
  return out;
}

// Each track plays on a channel of its own and its notes never overlap: per channel the notes
// go on, off, on, off, each note-off with its note-on's pitch (the last note-on may have been cut
// by Stop, which ends it itself).
void ExpectNotesPairUp(const std::vector<RecordedMessage>& notes) {
  std::map<int, int> sounding;  // channel: pitch
  for (const RecordedMessage& m : notes) {
    const int channel = ChannelOf(m.status);
    const auto it = sounding.find(channel);
    if (KindOf(m.status) == kNoteOn) {
      EXPECT_TRUE(it == sounding.end()) << "channel " << channel << " at " << m.dueMs;
      sounding[channel] = m.data1;
    } else {
      ASSERT_TRUE(it != sounding.end()) << "channel " << channel << " at " << m.dueMs;
      EXPECT_EQ(m.data1, it->second) << "a note-off for another pitch at " << m.dueMs;
      sounding.erase(it);
    }
  }
}

// A composition in C major of three tracks, whose generators wander (pitch noise) and fit their
// notes to the live chord while one is set; SeedRandom makes each run the same.
struct Composition : testing_support::ManualPlayback {
  HarmonyTable table;

  Composition(int tempo, const LiveChord* live, float chordBias = 0) {
    EXPECT_TRUE(table.Parse("C*16"));
    StartTransport();
    player->ChangeTempo(tempo);
    tracks.Add("5C8 E G8 D4 E4", 0);
    tracks.Add("4C16 G", 1);
    tracks.Add("6E2 D C D F B", 2);
    tracks.configure = [this, live, chordBias](CTrackGenerator& g) {
      g.harmony = &table;
      g.liveChord = live;
      g.pitchNoise = 3;
      g.chordBias = chordBias;
      g.lowPitch = 48;
      g.highPitch = 84;
    };
    player->SetLiveChord(live);
  }
  void Play() {
    SeedRandom(20);
    player->Play(0, 0);
  }
  double TickMs() const { return player->speed(); }
};

bool InScale(const HarmonyEntry& chord, int pitch) {
  return chord.cells[static_cast<size_t>(pitch % 12)].inScale;
}
bool ChordTone(const HarmonyEntry& chord, int pitch) {
  return chord.cells[static_cast<size_t>(pitch % 12)].chordTone;
}

// Two chords that the table contradicts, one after the other, then none: every note due more
// than the look-ahead after a chord was set fits it, at a slow tempo whose long notes are taken
// more than a second ahead and at the fastest, and no note-off loses its note-on.
TEST(LiveChordAtHandOver, EveryNoteAfterTheLookaheadFitsTheChord) {
  for (const int tempo : {90, 400}) {
    SCOPED_TRACE(tempo);
    LiveChord live;
    Composition c(tempo, &live);
    const HarmonyEntry chords[] = {Chord("&F# F#*16"), Chord("&Bb Bb*16")};
    c.Play();
    c.RunFor(24 * c.TickMs());
    double setAt[3];
    for (int i = 0; i < 2; ++i) {
      setAt[i] = c.clock.NowMs();
      live.Set(chords[i]);
      c.RunFor(24 * c.TickMs());
    }
    setAt[2] = c.clock.NowMs();
    live.Clear();
    c.RunFor(24 * c.TickMs());
    c.player->Stop();

    const double lookahead = c.library.LookaheadMs();
    const std::vector<RecordedMessage> notes = Sounded(*c.device);
    int checked[2] = {0, 0}, early[2] = {0, 0};
    for (const RecordedMessage& m : notes) {
      if (KindOf(m.status) != kNoteOn) continue;
      for (int i = 0; i < 2; ++i) {
        if (m.dueMs <= setAt[i] + lookahead || m.dueMs > setAt[i + 1] + lookahead) continue;
        EXPECT_TRUE(InScale(chords[i], m.data1))
            << "chord " << i << ": pitch " << int{m.data1} << " due " << m.dueMs - setAt[i]
            << " ms after it was set";
        ++checked[i];
        // Due soon after the chord was set: taken before it, a block or two ahead.
        if (m.dueMs <= setAt[i] + lookahead + 8 * c.TickMs()) ++early[i];
      }
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_GT(checked[i], 10) << i;
      EXPECT_GT(early[i], 0) << i;
    }
    ExpectNotesPairUp(notes);
  }
}

// A note fitted to a chord tone is refitted to a chord tone of the new chord, one fitted to a
// scale tone to a scale tone that is not a chord tone.
TEST(LiveChordAtHandOver, ChordTonesAndScaleTonesKeepTheirRole) {
  const HarmonyEntry chord = Chord("&F# F#*16");
  for (const float bias : {10.0f, -10.0f}) {
    SCOPED_TRACE(bias);
    LiveChord live;
    Composition c(120, &live, bias);
    c.Play();
    c.RunFor(48 * c.TickMs());  // past every seed: from here on every note is generated
    const double setAt = c.clock.NowMs();
    live.Set(chord);
    c.RunFor(32 * c.TickMs());
    c.player->Stop();
    int checked = 0;
    for (const RecordedMessage& m : Sounded(*c.device)) {
      if (KindOf(m.status) != kNoteOn || m.dueMs <= setAt + c.library.LookaheadMs()) continue;
      EXPECT_TRUE(InScale(chord, m.data1)) << int{m.data1};
      EXPECT_EQ(ChordTone(chord, m.data1), bias > 0) << int{m.data1};
      ++checked;
    }
    EXPECT_GT(checked, 10);
  }
}

// Seed notes are played as written, fitted to nothing: under a chord set before Play each keeps
// its pitch when it is a tone of the chord, and moves to the nearest scale tone otherwise.
TEST(LiveChordAtHandOver, SeedNotesKeepTheTonesOfTheChord) {
  LiveChord live;
  live.Set(Chord("&F# F#*16"));  // F# G# A# B C# D# E#; chord F# A# C#
  Composition c(120, &live);
  c.tracks.tracks.clear();
  c.tracks.Add("5C#4 D F# G# 3C", 0);
  c.Play();
  c.RunFor(24 * c.TickMs());
  c.player->Stop();
  std::vector<int> pitches;
  for (const RecordedMessage& m : Sounded(*c.device))
    if (KindOf(m.status) == kNoteOn) pitches.push_back(m.data1);
  pitches.resize(std::min<size_t>(pitches.size(), 5));
  // D goes to D# (B is further); C, below the track's range, to the B below it.
  EXPECT_EQ(pitches, (std::vector<int>{61, 63, 66, 68, 35}));
}

// With no chord in force the music is the same, event for event, whether the transport and the
// generators were given a live chord or not, and whether one was set and cleared before.
TEST(LiveChordAtHandOver, WithoutAChordTheMusicIsUnchanged) {
  auto play = [](const LiveChord* live) {
    Composition c(200, live);
    c.Play();
    c.RunFor(64 * c.TickMs());
    c.player->Stop();
    std::vector<std::vector<int>> events;
    const double start = c.device->Messages().front().dueMs;
    for (const RecordedMessage& m : c.device->Messages())
      events.push_back({static_cast<int>(m.dueMs - start), m.status, m.data1, m.data2});
    return events;
  };
  const auto plain = play(nullptr);
  ASSERT_GT(plain.size(), 50u);
  LiveChord never;
  EXPECT_EQ(play(&never), plain);
  LiveChord cleared;
  cleared.Set(Chord("&F# F#*16"));
  cleared.Clear();
  EXPECT_EQ(play(&cleared), plain);
}

}  // namespace
}  // namespace velk

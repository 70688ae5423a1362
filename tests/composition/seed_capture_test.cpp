// SPDX-License-Identifier: GPL-3.0-or-later
// A played phrase written as seed text, and read back by the seed parser as the phrase at ticks.
#include <gtest/gtest.h>

#include "composition/SeedCapture.h"
#include "engine/NoteList.h"

namespace velk {
namespace {

// One key press in the test phrase. A negative offMs means the key is never released.
struct Played {
  int pitch;
  double onMs, offMs;
  int velocity;
};

// Replays the presses to SeedCapture in time order. Before each note-on, every pending release at
// or before that onset goes first, so a release at the same millisecond precedes the next press.
// Releases still pending after the last press are sent at the end.
std::vector<PlayedNote> Phrase(const std::vector<Played>& played) {
  SeedCapture capture;
  std::vector<std::pair<double, int>> offs;  // played in time order, note-offs included
  for (const Played& p : played) {
    while (!offs.empty() && offs.front().first <= p.onMs) {
      capture.NoteOff(offs.front().second, offs.front().first);
      offs.erase(offs.begin());
    }
    capture.NoteOn(p.pitch, p.velocity, p.onMs);
    if (p.offMs >= 0) {
      offs.emplace_back(p.offMs, p.pitch);
      // Keeps pending releases ordered by time, then by pitch, so front() is always the earliest.
      std::sort(offs.begin(), offs.end());
    }
  }
  for (auto& [ms, pitch] : offs) capture.NoteOff(pitch, ms);
  return capture.notes();
}

// Each case gives the presses, the speed in ms per tick, the exact seed text expected, and the
// notes ParseSeed must recover. At speed 125 a 500 ms gap is 4 ticks, and a note lasts until the
// next onset, so a rest lengthens it.
TEST(SeedCapture, WritesThePhraseAtTicks) {
  struct Case {
    const char* what;
    std::vector<Played> phrase;
    int32_t speed;
    const char* text;
    std::vector<CNote> notes;  // pitch, duration, velocity as parsed back
  } cases[] = {
      {"quarters at tempo 120",
       {{60, 0, 480, 100}, {62, 500, 980, 100}, {64, 1000, 1480, 100}},
       125, "5C4M D E", {{60, 4, 100}, {62, 4, 100}, {64, 4, 100}}},
      {"onsets late and early round to the nearest tick; the last note is held 2 ticks",
       {{67, 0, 200, 127}, {69, 260, 400, 64}, {71, 370, 620, 70}},
       125, "5G2F A1P B2", {{67, 2, 127}, {69, 1, 64}, {71, 2, 64}}},
      {"a rest lengthens the note before it",
       {{60, 0, 100, 100}, {65, 1000, 1250, 100}},
       125, "5C8M F2", {{60, 8, 100}, {65, 2, 100}}},
      {"notes on the same tick: the first played is kept",
       {{60, 0, 500, 100}, {64, 20, 500, 127}, {67, 500, 1000, 100}},
       125, "5C4M G", {{60, 4, 100}, {67, 4, 100}}},
      {"octaves change and fold into 0..9",
       {{24, 0, 100, 100}, {127, 100, 200, 100}, {121, 200, 300, 100}},
       100, "2C1M 9G C#", {{24, 1, 100}, {115, 1, 100}, {109, 1, 100}}},
      {"a key still held ends where the phrase ends",
       {{60, 0, -1, 100}},
       100, "5C6M", {{60, 6, 100}}},
  };
  for (const Case& c : cases) {
    // 600 is where a still-held key ends: in the last case, 600 / 100 = 6 ticks.
    const std::string text = SeedTextOf(Phrase(c.phrase), c.speed, 600);
    EXPECT_EQ(text, c.text) << c.what;
    CNoteList parsed;
    // The text is parsed back to check that the written durations and velocities survive, not just
    // the string.
    ASSERT_TRUE(parsed.ParseSeed(text)) << c.what;
    ASSERT_EQ(parsed.count(), static_cast<int>(c.notes.size())) << c.what;
    for (int i = 0; i < parsed.count(); ++i) {
      EXPECT_EQ(parsed[i].pitch, c.notes[static_cast<size_t>(i)].pitch) << c.what << " " << i;
      EXPECT_EQ(parsed[i].duration, c.notes[static_cast<size_t>(i)].duration) << c.what << " " << i;
      EXPECT_EQ(parsed[i].velocity, c.notes[static_cast<size_t>(i)].velocity) << c.what << " " << i;
    }
  }
  // An empty phrase gives empty text.
  EXPECT_EQ(SeedTextOf({}, 100, 0), "");
}

// EndedBy(now, bar) turns true once a full bar passes with no key held. The silence is timed from
// the last key up: here 5000 + 2000 = 7000.
TEST(SeedCapture, EndsInABarOfSilenceNotWhileAKeyIsHeld) {
  SeedCapture capture;
  // A release for a key never pressed records nothing.
  capture.NoteOff(60, 0);  // a note-off for a key never pressed
  EXPECT_TRUE(capture.empty());
  capture.NoteOn(60, 100, 1000);
  capture.NoteOn(62, 100, 1500);  // held long: no silence
  capture.NoteOff(60, 1600);
  EXPECT_FALSE(capture.EndedBy(3500, 2000));
  capture.NoteOff(62, 5000);  // the last key up: silence counts from here
  EXPECT_FALSE(capture.EndedBy(6900, 2000));
  EXPECT_TRUE(capture.EndedBy(7000, 2000));
}

// A key never released ends the phrase four bars after its press, exactly at 1000 + 8000 and not
// one millisecond sooner.
TEST(SeedCapture, AKeyStuckEndsThePhraseAfterFourBars) {
  SeedCapture capture;
  capture.NoteOn(60, 100, 1000);  // its note-off never comes
  EXPECT_FALSE(capture.EndedBy(1000 + 4 * 2000 - 1, 2000));
  EXPECT_TRUE(capture.EndedBy(1000 + 4 * 2000, 2000));
}

TEST(SeedCapture, KeepsNoMoreThanTheSeedBoxHolds) {
  SeedCapture capture;
  // 1000 presses, 100 ms apart; capture keeps only kMaxNotes of them.
  for (int i = 0; i < 1000; ++i) capture.NoteOn(48 + i % 24, 10 + i % 117, i * 100.0);
  EXPECT_EQ(capture.notes().size(), SeedCapture::kMaxNotes);
  // Even with an odd speed and a long end time, the text fits in 255 characters and ends on a
  // whole token, so it still parses.
  const std::string text = SeedTextOf(capture.notes(), 37, 1e6);
  EXPECT_LE(text.size(), 255u);
  CNoteList parsed;
  EXPECT_TRUE(parsed.ParseSeed(text));  // whole tokens only
}

}  // namespace
}  // namespace velk

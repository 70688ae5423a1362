// SPDX-License-Identifier: GPL-3.0-or-later
// Held keys read as chords in the scales text's own symbols, and the entries they put in force.
#include <gtest/gtest.h>

#include "composition/ChordNames.h"
#include "composition/ChordOfNotes.h"
#include "composition/PlayedHarmony.h"
#include "harmony/HarmonyTable.h"

namespace velk {
namespace {

TEST(ChordOfNotes, ReadsTheHeldKeys) {
  struct Case {
    std::vector<int> pitches;
    int root;
    const char* quality;
  } cases[] = {
      {{60, 64, 67}, 0, ""},           // C
      {{57, 60, 64}, 9, "m"},          // Am
      {{64, 67, 72}, 0, ""},           // C over E: the exact chord whatever the bass
      {{55, 59, 62, 65}, 7, "7"},      // G7
      {{60, 64, 67, 71}, 0, "+7"},     // Cmaj7
      {{59, 62, 65}, 11, "m-5"},       // Bdim
      {{60, 64, 68}, 0, "+"},          // augmented: rooted on the bass
      {{64, 68, 72}, 4, "+"},
      {{60, 65, 67}, 0, "4"},          // sus4
      {{60, 64, 67, 69}, 0, "6"},      // C6 over C ...
      {{57, 60, 64, 67}, 9, "m7"},     // ... Am7 over A: the same notes
      {{59, 62, 65, 69}, 11, "m-57"},  // Bm7b5
      {{62}, 2, ""},                   // one key: its major chord
      {{60, 67}, 0, ""},               // a fifth: the major triad
      {{67, 72}, 0, ""},               // a fourth is a fifth turned over
      {{57, 60}, 9, "m"},              // a minor third: the minor triad
      {{60, 64}, 0, ""},               // a major third: the major triad
      {{64, 72}, 0, ""},               // turned over
      {{66, 69}, 6, "m"},              // a minor third ...
      {{57, 66}, 6, "m"},              // ... turned over
      {{60, 64, 67, 71, 74}, 0, "+7"},  // no exact chord: of those holding four, the bass's
      {{60, 62}, 0, "9"},              // a second: the nearest chord that holds both (C D E)
  };
  for (const Case& c : cases) {
    const std::optional<PlayedChord> chord = ChordOfNotes(c.pitches);
    ASSERT_TRUE(chord) << c.pitches.size();
    EXPECT_EQ(chord->root, c.root) << c.pitches[0] << " " << c.quality;
    EXPECT_EQ(chord->quality, c.quality) << c.pitches[0] << " root " << c.root;
  }
  EXPECT_FALSE(ChordOfNotes({}));
}

TEST(ChordOfNotes, PutsInForceWhatTheSameSymbolTypedWould) {
  struct Case {
    PlayedChord chord;
    const char* scale;  // the chord's own key
    const char* name;   // as the console names it
    const char* symbol;
  } cases[] = {
      {{9, "m"}, "&Am", "Am", "Am"},
      {{10, ""}, "&Bb", "Bb", "Bb"},
      {{8, "m"}, "&G#m", "G#m", "G#m"},  // "&Abm" names no key
      {{7, "7"}, "&G", "G7", "G7"},
      {{6, "m7"}, "&F#m", "F#m7", "F#m7"},
  };
  for (const Case& c : cases) {
    std::string scale;
    const int32_t key = OwnKey(c.chord, &scale);
    EXPECT_EQ(scale, c.scale);
    const HarmonyEntry entry = ChordEntry(c.chord, key);
    EXPECT_EQ(ChordName(entry), c.name);
    EXPECT_EQ(ChordSymbol(c.chord, key), c.symbol);
    HarmonyTable typed;
    ASSERT_TRUE(typed.Parse(std::string(c.scale) + " " + c.symbol + "*1"));
    for (size_t pc = 0; pc < 12; ++pc) {
      EXPECT_EQ(typed.entry(0).cells[pc].inScale, entry.cells[pc].inScale) << c.symbol << pc;
      EXPECT_EQ(typed.entry(0).cells[pc].chordTone, entry.cells[pc].chordTone) << c.symbol << pc;
    }
    EXPECT_EQ(typed.entry(0).key, entry.key);
  }
  // In the composition's key the root is spelled as that key spells it.
  EXPECT_EQ(ChordSymbol({10, ""}, 16), "Bb");  // F
  EXPECT_EQ(ChordSymbol({10, ""}, 5), "A#");   // B
}

TEST(PlayedHarmony, WritesChordsWithTheirLengthsInTicks) {
  PlayedHarmony played;
  const PlayedChord am{9, "m"}, f{5, ""}, g7{7, "7"}, a{9, ""};
  // 125 ms a tick (tempo 120).
  played.Played(a, 3, "&A", 0, 125);       // A, then Am 20 ms later: one chord being played
  played.Played(am, 0, "&Am", 20, 125);
  played.Played(f, 0, "&F", 2000, 125);     // 16 ticks of Am
  played.Played(g7, 1, "&G", 3000, 125);    // 8 of F; the key changes
  played.Released(3130);                    // about one tick
  EXPECT_EQ(played.ScalesText(99999, 1023), "&Am Am*16 F*8 &G G7*1");
  // Too long: the oldest chords go.
  EXPECT_EQ(played.ScalesText(99999, 14), "&F F*8 &G G7*1");
  EXPECT_EQ(played.ScalesText(99999, 13), "&G G7*1");
  // Still in force: until now; never shorter than a tick.
  PlayedHarmony held;
  held.Played(am, 0, "&C", 1000, 100);
  EXPECT_EQ(held.ScalesText(1010, 1023), "&C Am*1");
  EXPECT_EQ(held.ScalesText(1840, 1023), "&C Am*8");
  HarmonyTable table;
  EXPECT_TRUE(table.Parse(played.ScalesText(99999, 1023)));
  EXPECT_EQ(table.count(), 3);
}

}  // namespace
}  // namespace velk

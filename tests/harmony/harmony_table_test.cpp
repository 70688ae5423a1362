// SPDX-License-Identifier: GPL-3.0-or-later
#include "harmony/HarmonyTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/CompositionLimits.h"
#include "tests/harmony/PitchClassText.h"

namespace velk {
namespace {

using test::Tones;

// One row of an expected table: the key number, the duration in ticks, the chord tones, and the
// scale tones that are not chord tones, both as note names compared through Tones.
struct ExpectedEntry {
  int32_t key;
  int32_t duration;
  const char* chord;
  const char* otherScale;
};

// Parses text and checks the whole table. It checks that the parse succeeds with an empty message,
// then the entry count, each entry's key, duration and tones, and that totalTicks equals the sum
// of the expected durations.
void ExpectTable(const char* text, const std::vector<ExpectedEntry>& expected) {
  SCOPED_TRACE(text);
  HarmonyTable table;
  // Seeded with text so that a successful Parse is seen to clear the message, not just leave it
  // untouched.
  std::string message = "left from before";
  ASSERT_TRUE(table.Parse(text, &message)) << message;
  EXPECT_EQ(message, "");
  ASSERT_EQ(table.count(), static_cast<int>(expected.size()));
  int32_t total = 0;
  for (int i = 0; i < table.count(); ++i) {
    const ExpectedEntry& e = expected[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(table.entry(i).key, e.key);
    EXPECT_EQ(table.entry(i).duration, e.duration);
    EXPECT_EQ(Tones(table.entry(i)), Tones(e.chord, e.otherScale));
    total += e.duration;
  }
  EXPECT_EQ(table.totalTicks(), total);
}

// The default table is one entry in key 0 with no duration whose chord tones are all seven notes
// of C.
void ExpectDefault(const HarmonyTable& table) {
  ASSERT_EQ(table.count(), 1);
  EXPECT_EQ(table.entry(0).key, 0);
  EXPECT_EQ(table.entry(0).duration, 0);
  EXPECT_EQ(Tones(table.entry(0)), Tones("C D E F G A B", ""));
  // With a timeline of zero ticks, every time maps to entry 0, including negative and extreme
  // ones. Comparing addresses checks that EntryAt returns the stored entry itself.
  for (int32_t t : {0, 1, 1000, -1, INT_MAX, INT_MIN}) EXPECT_EQ(&table.EntryAt(t), &table.entry(0)) << t;
}

TEST(HarmonyTableTest, StartsAsTheDefaultTable) {
  HarmonyTable table;
  ExpectDefault(table);
  EXPECT_EQ(table.totalTicks(), 0);
}

TEST(HarmonyTableTest, ResetGoesBackToTheDefaultTable) {
  HarmonyTable table;
  // Parse is also called without a message argument, and then gives only success or failure.
  ASSERT_TRUE(table.Parse("&G G*32 D7"));
  table.Reset();
  ExpectDefault(table);
  EXPECT_EQ(table.totalTicks(), 0);
}

TEST(HarmonyTableTest, TextWithoutChordsGivesOneEntryOfTheLastKey) {
  // Empty text and text of separators alone both give the default entry, with no duration.
  ExpectTable("", {{0, 0, "C D E F G A B", ""}});
  ExpectTable(" ,;:'\n\r  ", {{0, 0, "C D E F G A B", ""}});
  ExpectTable("&G", {{1, 0, "C D E F# G A B", ""}});
  // Of two scale names with no chord, the later one sets the key: &D is key 2.
  ExpectTable("&G &D", {{2, 0, "C# D E F# G A B", ""}});
}

TEST(HarmonyTableTest, BuildsTheWorkedTables) {
  // D7 and C+7 write no duration and take the one before them, 32 and 16. The total is 96.
  ExpectTable("&G G*32 D7 Em*16 C+7", {{1, 32, "D G B", "C E F# A"},
                                       {1, 32, "C D F# A", "E G B"},
                                       {1, 16, "E G B", "C D F# A"},
                                       {1, 16, "C E G B", "D F# A"}});
  // The A of F7 replaces the scale's Ab on the letter A.
  ExpectTable("&Eb Cm7*24 F7 Bb+7*48", {{14, 24, "C Eb G Bb", "D F Ab"},
                                        {14, 24, "F A C Eb", "D G Bb"},
                                        {14, 48, "Bb D F A", "C Eb G"}});
  // A ninth chord has no fifth: G9 leaves the letter D to the scale.
  ExpectTable("C*16 Dm7*8 G9 C", {{0, 16, "C E G", "D F A B"},
                                  {0, 8, "D F A C", "E G B"},
                                  {0, 8, "G A B", "C D E F"},
                                  {0, 8, "C E G", "D F A B"}});
  // With no scale name the key stays 0, and each chord's accidentals take over their letters from
  // the C scale.
  ExpectTable("Bb*8 Ab", {{0, 8, "Bb D F", "C E G A"}, {0, 8, "Ab C Eb", "D F G B"}});
}

TEST(HarmonyTableTest, KeepsTheKeyInForceForEachChord) {
  // A scale name after the last chord changes nothing.
  ExpectTable("&D C*8 &G D &F", {{2, 8, "C E G", "D F# A B"}, {1, 8, "D F# A", "C E G B"}});
}

TEST(HarmonyTableTest, SplitsTokensAtSeparatorsAndLineEnds) {
  // A quote, comma, semicolon, colon, newline and carriage return each end a token, and a CR LF
  // pair adds no empty chord.
  ExpectTable("C*8'D,E;F:G\nA\r\nB ,;", {{0, 8, "C E G", "D F A B"},
                                         {0, 8, "D F# A", "C E G B"},
                                         {0, 8, "E G# B", "C D F A"},
                                         {0, 8, "F A C", "D E G B"},
                                         {0, 8, "G B D", "C E F A"},
                                         {0, 8, "A C# E", "D F G B"},
                                         {0, 8, "B D# F#", "C E G A"}});
  // A tab does not split: everything after the non-zero duration is ignored.
  ExpectTable("G*8\tC", {{0, 8, "D G B", "C E F A"}});
}

// Callers hand over C strings, so nothing after a NUL is read.
TEST(HarmonyTableTest, StopsAtAnEmbeddedNul) {
  HarmonyTable table;
  // The view is 10 characters long and includes " H*x" past the NUL. H is no valid root, so
  // success with two entries shows that reading stopped at the NUL.
  ASSERT_TRUE(table.Parse(std::string_view("C*8 D\0 H*x", 10)));
  EXPECT_EQ(table.count(), 2);
}

TEST(HarmonyTableTest, CarriesTheLastDurationToLaterChords) {
  // G*16 replaces the carried 8, so D lasts 16 ticks.
  ExpectTable("C*8 G*16 D", {{0, 8, "C E G", "D F A B"},
                             {0, 16, "G B D", "C E F A"},
                             {0, 16, "D F# A", "C E G B"}});
}

TEST(HarmonyTableTest, EntryAtRepeatsTheTimeline) {
  HarmonyTable table;
  ASSERT_TRUE(table.Parse("&G G*32 D7 Em*16 C+7"));
  ASSERT_EQ(table.totalTicks(), 96);
  struct Range {
    int32_t first;
    int32_t last;
    int entry;
  };
  // The entries cover ticks 0-31, 32-63, 64-79 and 80-95. Tick 96 starts over at entry 0, and
  // 96032 leaves 32, which is entry 1.
  for (const Range& r : {Range{0, 31, 0}, Range{32, 63, 1}, Range{64, 79, 2}, Range{80, 95, 3},
                         Range{96, 127, 0}, Range{96 * 1000 + 32, 96 * 1000 + 63, 1}}) {
    for (int32_t t = r.first; t <= r.last; ++t) EXPECT_EQ(&table.EntryAt(t), &table.entry(r.entry)) << t;
  }
  // Before zero and at the ends of the range the remainder is taken non-negative:
  // INT_MAX leaves 31, INT_MIN leaves 64.
  EXPECT_EQ(&table.EntryAt(-1), &table.entry(3));
  // -96 leaves a remainder of exactly 0, so entry 0 and not the last entry.
  EXPECT_EQ(&table.EntryAt(-96), &table.entry(0));
  // 2147483647 = 96 × 22369621 + 31, and tick 31 lies in entry 0.
  EXPECT_EQ(&table.EntryAt(INT_MAX), &table.entry(0));
  // 2147483648 leaves 32, so INT_MIN leaves 96 - 32 = 64, the first tick of entry 2.
  EXPECT_EQ(&table.EntryAt(INT_MIN), &table.entry(2));
}

// A text that Parse must refuse, and the exact message it must give.
struct FailureCase {
  std::string text;
  std::string message;
};

class ParseFailureTest : public testing::TestWithParam<FailureCase> {};

// The table holds a parsed timeline first, so the check shows that a failure resets it to the
// default rather than keeping the old entries.
TEST_P(ParseFailureTest, GivesTheMessageAndTheDefaultTable) {
  const FailureCase& c = GetParam();
  HarmonyTable table;
  ASSERT_TRUE(table.Parse("&G G*32 D7"));
  std::string message;
  EXPECT_FALSE(table.Parse(c.text, &message));
  EXPECT_EQ(message, c.message);
  ExpectDefault(table);
  EXPECT_FALSE(table.Parse(c.text)) << "without a message buffer";
}

const std::string kChordCharacter = "Only #, b, m, +, -, 4, 5, 6, 7, 9, 11, 13 and * allowed in chord: ";
const std::string kRoot = "Only C, D, E, F, G, A or B root allowed";
const std::string kDurationNotSet = "Duration not set! Append first chord with *xx (xx = no. ticks): ";
const std::string kChordDuration =
    "Chord duration must be 1 to " + std::to_string(kMaxDurationTicks) + " ticks: ";
// One tick over the longest allowed duration.
const std::string kJustTooLong = "C*" + std::to_string(kMaxDurationTicks + 1);

// "C\tG*8" fails because a tab before the duration is a chord character like any other. "C*8
// G*2097153" shows that a later chord's duration is checked as strictly as the first. The 2^32 + 8
// and 2^64 + 8 cases must be refused and not wrapped to 8.
INSTANTIATE_TEST_SUITE_P(
    Messages, ParseFailureTest,
    testing::Values(
        FailureCase{"Am", kDurationNotSet + "Am"},
        FailureCase{"C*8 G*", kDurationNotSet + "G*"},
        FailureCase{"C*4 C8", kChordCharacter + "C8"},
        FailureCase{"Fmaj7", kChordCharacter + "Fmaj7"},
        FailureCase{"C*0", kChordCharacter + "C*0"},
        FailureCase{"C1*8", kChordCharacter + "C1*8"},
        FailureCase{"C12*8", kChordCharacter + "C12*8"},
        FailureCase{"C7#*8", kChordCharacter + "C7#*8"},
        FailureCase{"C7b*8", kChordCharacter + "C7b*8"},
        FailureCase{"Cm7m*8", kChordCharacter + "Cm7m*8"},
        FailureCase{"CB*8", kChordCharacter + "CB*8"},
        FailureCase{"C\tG*8", kChordCharacter + "C\tG*8"},
        FailureCase{"C\x80*8", kChordCharacter + "C\x80*8"},
        FailureCase{"&H C*4", kRoot + ":  &H"},
        FailureCase{"&G G*8 D X", kRoot + ": X"},
        FailureCase{"H*4", kRoot + ": H*4"},
        FailureCase{"\xC3\xA9*8", kRoot + ": \xC3\xA9*8"},
        FailureCase{"C*-8", kChordDuration + "C*-8"},
        FailureCase{kJustTooLong, kChordDuration + kJustTooLong},
        FailureCase{"C*8 G" + kJustTooLong.substr(1),
                    kChordDuration + "G" + kJustTooLong.substr(1)},
        FailureCase{"C*4294967304", kChordDuration + "C*4294967304"},  // 2^32 + 8
        FailureCase{"C*18446744073709551624", kChordDuration + "C*18446744073709551624"},  // 2^64 + 8
        FailureCase{"C*-99999999999", kChordDuration + "C*-99999999999"},
        FailureCase{"C7777777777777*8",
                    "Too many intervals in chord - at most 12 allowed: C7777777777777*8"}));

// The first chord writes the longest duration and the 999 plain C chords carry it. 1000 × 2097152
// = 2097152000 ticks, which still fits below INT32_MAX.
TEST(HarmonyTableLimitsTest, TakesAThousandChordsOfTheLongestDuration) {
  std::string text = "C*" + std::to_string(kMaxDurationTicks);
  for (int i = 1; i < HarmonyTable::kMaxEntries; ++i) text += " C";
  HarmonyTable table;
  std::string message;
  ASSERT_TRUE(table.Parse(text, &message)) << message;
  ASSERT_EQ(table.count(), 1000);
  const int32_t d = kMaxDurationTicks;
  EXPECT_EQ(table.totalTicks(), 1000 * d);
  // Each entry spans exactly d ticks: d - 1 is the last tick of entry 0 and d is the first of
  // entry 1.
  EXPECT_EQ(&table.EntryAt(d - 1), &table.entry(0));
  EXPECT_EQ(&table.EntryAt(d), &table.entry(1));
  EXPECT_EQ(&table.EntryAt(1000 * d - 1), &table.entry(999));
  // The end of the timeline wraps to entry 0.
  EXPECT_EQ(&table.EntryAt(1000 * d), &table.entry(0));
  // The last tick a track can reach lies in the second cycle: 2^31 - 1 - 1000 d = 24 d - 1.
  EXPECT_EQ(&table.EntryAt(INT32_MAX), &table.entry(23));
}

// C*8 and 999 more C chords fill all 1000 entries. &G is a scale name and adds none, so D7 is the
// first chord refused, and the message names it.
TEST(HarmonyTableLimitsTest, RefusesTheThousandAndFirstChord) {
  std::string text = "&D C*8";
  for (int i = 1; i < HarmonyTable::kMaxEntries; ++i) text += " C";
  text += " &G D7";
  HarmonyTable table;
  std::string message;
  EXPECT_FALSE(table.Parse(text, &message));
  EXPECT_EQ(message, "Too many chords - at most 1000 allowed: D7");
  ExpectDefault(table);
}

TEST(HarmonyTableLimitsTest, CutsLongTokensToFitTheMessage) {
  // A refusal message never grows past this length.
  constexpr size_t kMax = HarmonyTable::kMaxMessageLength;
  HarmonyTable table;
  std::string message;

  // A chord message of exactly the limit is kept whole; one character more and the token is cut.
  // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "C" + std::string.
  std::string fits(1, 'C');
  // The prefix plus "C" plus this many x's comes to exactly kMax characters.
  fits.append(kMax - kChordCharacter.size() - 1, 'x');
  EXPECT_FALSE(table.Parse(fits, &message));
  EXPECT_EQ(message, kChordCharacter + fits);
  EXPECT_EQ(message.size(), kMax);

  // One character over the limit: the token loses its last three characters to make room for "..."
  // and the message stays exactly kMax long.
  EXPECT_FALSE(table.Parse(fits + "y", &message));
  EXPECT_EQ(message, kChordCharacter + fits.substr(0, fits.size() - 3) + "...");
  EXPECT_EQ(message.size(), kMax);

  // A scale token goes after kRoot plus ":  " (3 characters), so 3 for that and 3 for "..." come
  // off what is kept of the 5002-character token.
  const std::string scale = "&H" + std::string(5000, 'z');
  EXPECT_FALSE(table.Parse(scale, &message));
  ASSERT_EQ(message.size(), kMax);
  EXPECT_EQ(message, kRoot + ":  " + scale.substr(0, kMax - kRoot.size() - 3 - 3) + "...");
}

}  // namespace
}  // namespace velk

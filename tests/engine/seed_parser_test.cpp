// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CompositionLimits.h"
#include "common/MessageService.h"
#include "engine/NoteList.h"

namespace velk {
namespace {

using Triple = std::vector<int>;  // pitch, duration, velocity of each note, flattened

Triple Notes(const CNoteList& list) {
  Triple out;
  for (int i = 0; i < list.count(); ++i) {
    const CNote& n = list[i];
    EXPECT_EQ(n.channel, 0);
    EXPECT_EQ(n.start, 0);
    out.insert(out.end(), {n.pitch, n.duration, n.velocity});
  }
  return out;
}

struct SeedCase {
  std::string text;
  bool ok;
  Triple notes;
  std::string message;  // empty: no message
};

void PrintTo(const SeedCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class SeedText : public testing::TestWithParam<SeedCase> {};

TEST_P(SeedText, ParsesToNotesAndMessages) {
  const SeedCase& c = GetParam();
  // Nothing is shown: the parser only returns what went wrong.
  MessageRecorder recorder;
  CNoteList list;
  std::string message = "stale";
  EXPECT_EQ(list.ParseSeed(c.text, &message), c.ok);
  EXPECT_EQ(Notes(list), c.notes);
  EXPECT_EQ(message, c.message);
  EXPECT_TRUE(recorder.messages().empty());
}

const char kLetter[] = "Invalid note letter - only C, D, E, F, G, A and B allowed";
const char kVelocity[] =
    "Invalid velocity value - only P(piano), M(mezzoforte) and F(forte) allowed";

INSTANTIATE_TEST_SUITE_P(
    Examples, SeedText,
    testing::Values(
        SeedCase{"C D E F G", true, {48, 4, 120, 50, 4, 120, 52, 4, 120, 53, 4, 120, 55, 4, 120}, ""},
        SeedCase{"5C8F, Eb4 G#2P; 3A16M", true, {60, 8, 127, 63, 4, 127, 68, 2, 64, 45, 16, 100}, ""},
        SeedCase{"c8 d e16p", true, {48, 8, 120, 50, 8, 120, 52, 16, 64}, ""},
        SeedCase{"4C2 :: 'D'", true, {48, 2, 120, 50, 2, 120}, ""},
        SeedCase{"C4F8x", true, {48, 4, 127}, ""},
        SeedCase{"CF8", true, {48, 4, 127}, ""},
        SeedCase{"C D H", false, {48, 4, 120, 50, 4, 120}, std::string(kLetter) + ": 'H'"},
        SeedCase{"C4Q", false, {}, std::string(kVelocity) + ": 'C4Q'"},
        SeedCase{"10C", false, {}, "Note letter missing: '10C'"},
        SeedCase{"4", false, {}, "Note letter missing: '4'"},
        SeedCase{"C#b", false, {}, std::string(kVelocity) + ": 'C#b'"},
        SeedCase{"C\r\n\r\nD", false, {48, 4, 120}, "Note letter missing: '\r'"},
        // Line feeds also separate; a CR LF line ending does not disturb the token before it.
        SeedCase{"C8\r\nD\r\n", true, {48, 8, 120, 50, 8, 120}, ""},
        SeedCase{"C, \r\n", false, {48, 4, 120}, "Note letter missing: '\r'"},
        SeedCase{" ,;:'\n\n", true, {}, ""},
        SeedCase{"9C 0Cb 9B#", true, {108, 4, 120, -1, 4, 120, 120, 4, 120}, ""},
        SeedCase{"C0", true, {48, 0, 120}, ""},
        // After an accidental or a duration a lower-case b is a velocity letter.
        SeedCase{"Cb Db4b", false, {47, 4, 120}, std::string(kVelocity) + ": 'Db4b'"},
        // A tab is no separator: it ends the note and the rest of the token is ignored.
        SeedCase{"C\tD", true, {48, 4, 120}, ""},
        SeedCase{"C0000000000008", true, {48, 8, 120}, ""}));

// Long notes are kept up to the longest note; longer ones are refused, not wrapped or cut.
std::string Ticks(int64_t t) { return std::to_string(t); }
// text followed by t. Appended, not "text" + Ticks(t): GCC 12 at -O3 warns falsely (-Wrestrict)
// on a literal plus a temporary string.
std::string Ticks(const char* text, int64_t t) { return std::string(text).append(Ticks(t)); }
const std::string kTooLong =
    Ticks("Duration too long - at most ", kMaxDurationTicks) + " ticks allowed: ";
INSTANTIATE_TEST_SUITE_P(
    LongestNote, SeedText,
    testing::Values(
        SeedCase{"C65537 D71632", true, {48, 65537, 120, 50, 71632, 120}, ""},
        SeedCase{Ticks("C", kMaxDurationTicks - 1), true, {48, kMaxDurationTicks - 1, 120}, ""},
        SeedCase{Ticks("C", kMaxDurationTicks) + " D", true,
                 {48, kMaxDurationTicks, 120, 50, kMaxDurationTicks, 120}, ""},
        SeedCase{Ticks("C8 D", kMaxDurationTicks + 1), false, {48, 8, 120},
                 kTooLong + Ticks("'D", kMaxDurationTicks + 1) + "'"},
        SeedCase{Ticks("C", int64_t{1} << 32), false, {},
                 kTooLong + Ticks("'C", int64_t{1} << 32) + "'"},
        SeedCase{"C99999999999999999999", false, {}, kTooLong + "'C99999999999999999999'"}));

TEST(SeedParser, EmptyTextFailsSilentlyAndKeepsTheList) {
  CNoteList list;
  std::string message = "stale";
  ASSERT_TRUE(list.ParseSeed("C D"));
  EXPECT_FALSE(list.ParseSeed("", &message));
  EXPECT_EQ(message, "");
  EXPECT_FALSE(list.ParseSeed(std::string_view("\0C", 2)));
  EXPECT_EQ(list.count(), 2);
}

TEST(SeedParser, StateStartsAgainAtEveryCall) {
  CNoteList list;
  ASSERT_TRUE(list.ParseSeed("6C16P"));
  ASSERT_TRUE(list.ParseSeed("D"));
  EXPECT_EQ(Notes(list), (Triple{50, 4, 120}));
}

std::string Repeat(const std::string& token, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += token + " ";
  return s;
}

TEST(SeedParser, At256NotesTheListIsFull) {
  CNoteList list;
  std::string message;
  EXPECT_TRUE(list.ParseSeed(Repeat("C", 256) + " ;\n,", &message));
  EXPECT_EQ(list.count(), 256);
  EXPECT_EQ(message, "");

  // The 257th token is refused for the room, even when it is no note at all.
  EXPECT_FALSE(list.ParseSeed(Repeat("C", 256) + "H", &message));
  EXPECT_EQ(list.count(), 256);
  EXPECT_EQ(message, "Memory full - input truncated at note# 256.");
}

}  // namespace
}  // namespace velk

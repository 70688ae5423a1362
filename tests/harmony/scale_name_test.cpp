// SPDX-License-Identifier: GPL-3.0-or-later
// Scale names, read through a text that holds nothing else: the one entry then has no chord, so
// all seven notes of the key are chord tones.

#include <gtest/gtest.h>

#include <string>

#include "harmony/HarmonyTable.h"
#include "tests/harmony/PitchClassText.h"

namespace velk {
namespace {

using test::Tones;

struct ScaleCase {
  const char* name;
  int32_t key;
  const char* notes;  // empty: check the key number only
};

class ScaleNameTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleNameTest, SelectsTheKey) {
  const ScaleCase& c = GetParam();
  HarmonyTable table;
  std::string message;
  ASSERT_TRUE(table.Parse(c.name, &message)) << message;
  ASSERT_EQ(table.count(), 1);
  EXPECT_EQ(table.entry(0).key, c.key);
  EXPECT_EQ(table.entry(0).duration, 0);
  if (*c.notes != '\0') {
    EXPECT_EQ(Tones(table.entry(0)), Tones(c.notes, ""));
  }
}

// One name per key, so the tonic table and every row of the alterations are checked together.
INSTANTIATE_TEST_SUITE_P(
    MajorKeys, ScaleNameTest,
    testing::Values(ScaleCase{"&C", 0, "C D E F G A B"}, ScaleCase{"&G", 1, "C D E F# G A B"},
                    ScaleCase{"&D", 2, "C# D E F# G A B"}, ScaleCase{"&A", 3, "C# D E F# G# A B"},
                    ScaleCase{"&E", 4, "C# D# E F# G# A B"}, ScaleCase{"&B", 5, "C# D# E F# G# A# B"},
                    ScaleCase{"&F#", 6, "C# D# E# F# G# A# B"},
                    ScaleCase{"&C#", 7, "C# D# E# F# G# A# B#"},
                    ScaleCase{"&G#", 8, "C# D# E# F## G# A# B#"},
                    ScaleCase{"&D#", 9, "C## D# E# F## G# A# B#"},
                    ScaleCase{"&A#", 10, "C## D# E# F## G## A# B#"},
                    ScaleCase{"&Gb", 11, "Cb Db Eb F Gb Ab Bb"},
                    ScaleCase{"&Db", 12, "C Db Eb F Gb Ab Bb"}, ScaleCase{"&Ab", 13, "C Db Eb F G Ab Bb"},
                    ScaleCase{"&Eb", 14, "C D Eb F G Ab Bb"}, ScaleCase{"&Bb", 15, "C D Eb F G A Bb"},
                    ScaleCase{"&F", 16, "C D E F G A Bb"},
                    // "&" alone names C; letters work in either case.
                    ScaleCase{"&", 0, "C D E F G A B"}, ScaleCase{"&g", 1, ""}, ScaleCase{"&eb", 14, ""}));

INSTANTIATE_TEST_SUITE_P(
    MinorKeys, ScaleNameTest,
    testing::Values(ScaleCase{"&Am", 0, ""}, ScaleCase{"&Bm", 2, ""}, ScaleCase{"&Cm", 14, ""},
                    ScaleCase{"&Dm", 16, ""}, ScaleCase{"&Em", 1, ""}, ScaleCase{"&Fm", 13, ""},
                    ScaleCase{"&Gm", 15, ""}, ScaleCase{"&A#m", 7, ""}, ScaleCase{"&B#m", 9, ""},
                    ScaleCase{"&C#m", 4, ""}, ScaleCase{"&D#m", 6, ""}, ScaleCase{"&E#m", 8, ""},
                    ScaleCase{"&F#m", 3, ""}, ScaleCase{"&G#m", 5, ""}, ScaleCase{"&Bbm", 12, ""},
                    ScaleCase{"&Ebm", 11, ""},
                    // Only positions 2 and 3 are read: the rest of a longer name is ignored, and
                    // anything but "#" or "b" at position 2 marks minor.
                    ScaleCase{"&Amin", 0, ""}, ScaleCase{"&Aminor", 0, ""}, ScaleCase{"&AM", 0, ""},
                    ScaleCase{"&AB", 0, ""}, ScaleCase{"&Ebmxyz", 11, ""},
                    // Each minor mark moves a minor third up.
                    ScaleCase{"&Amm", 14, ""}, ScaleCase{"&AmM", 14, ""}));

TEST(ScaleNameRefusalTest, RefusesTonicsWithoutAKey) {
  for (const char* name : {"&Abm", "&Cbm", "&Dbm", "&Fbm", "&Gbm", "&Cb", "&E#", "&Fb", "&B#", "&Fmm"}) {
    HarmonyTable table;
    std::string message;
    EXPECT_FALSE(table.Parse(std::string(name) + " C*8", &message));
    EXPECT_EQ(message, std::string("Scale not supported:  ") + name);
  }
}

TEST(ScaleNameRefusalTest, RefusesANonLetterTonic) {
  for (const char* name : {"&H", "&h", "&1", "&#", "&\t"}) {
    HarmonyTable table;
    std::string message;
    EXPECT_FALSE(table.Parse(name, &message));
    EXPECT_EQ(message, std::string("Only C, D, E, F, G, A or B root allowed:  ") + name);
  }
}

}  // namespace
}  // namespace velk

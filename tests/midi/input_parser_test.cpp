// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile input, byte by byte: what comes out of the decoder, what it counts, and which notes are
// still held (and so would be released) at the end.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "midi/HeldNotes.h"
#include "midi/MidiInputParser.h"

namespace velk {
namespace {

using Bytes = std::vector<uint8_t>;
using Msg = std::array<uint8_t, 3>;

// Joins the byte runs in the given order into one input, so a long system exclusive can be
// followed directly by ordinary messages.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Builds a whole system exclusive of dataBytes + 2 bytes: 0xF0, dataBytes copies of fill, then
// 0xF7, so SysEx(3) is 5 bytes long. The default fill 0x55 is a data byte (below 0x80), so nothing
// inside ends the message early.
Bytes SysEx(size_t dataBytes, uint8_t fill = 0x55) {
  Bytes b(dataBytes + 2, fill);
  b.front() = 0xF0;
  b.back() = 0xF7;
  return b;
}

// One row of the table: the bytes fed in, the messages expected out in order, the expected counts
// of skipped system exclusives and of malformed bytes, and the note-offs ReleaseAll should give
// for what stays held.
struct Case {
  std::string name;
  Bytes in;
  std::vector<Msg> out;
  uint64_t sysex = 0;
  uint64_t malformed = 0;
  std::vector<Msg> released = {};  // note-offs for the notes left held
};

TEST(MidiInputParser, HostileInputTable) {
  // SysEx(1000) is 1002 bytes; index 500 lies among the data bytes, so the clock pulse sits inside
  // the exclusive, with data on both sides of it.
  Bytes sysexWithClock = SysEx(1000);
  sysexWithClock[500] = 0xF8;
  const std::vector<Case> cases = {
      {"note on and off", {0x90, 60, 100, 0x80, 60, 0}, {{0x90, 60, 100}, {0x80, 60, 0}}},
      {"running status",
       {0x93, 60, 100, 62, 90, 60, 0, 62, 0},
       {{0x93, 60, 100}, {0x93, 62, 90}, {0x93, 60, 0}, {0x93, 62, 0}}},
      {"running status of one data byte", {0xC2, 5, 6, 0xD1, 40, 41},
       {{0xC2, 5, 0}, {0xC2, 6, 0}, {0xD1, 40, 0}, {0xD1, 41, 0}}},
      {"real-time between status and data", {0x90, 0xF8, 60, 0xFA, 100, 0xFC, 62, 0xFB, 1},
       {{0xF8, 0, 0}, {0xFA, 0, 0}, {0x90, 60, 100}, {0xFC, 0, 0}, {0xFB, 0, 0}, {0x90, 62, 1}},
       0, 0, {{0x80, 60, 0}, {0x80, 62, 0}}},
      {"system exclusive of 100 KB, then a note",
       Cat({SysEx(100 * 1024), {0x91, 64, 80, 0x81, 64, 0}}), {{0x91, 64, 80}, {0x81, 64, 0}}, 1},
      {"real-time inside system exclusive", Cat({sysexWithClock, {0xB0, 7, 100}}),
       {{0xF8, 0, 0}, {0xB0, 7, 100}}, 1},
      {"system exclusive ended by a status byte", {0xF0, 1, 2, 3, 0x90, 60, 100, 0x90, 60, 0},
       {{0x90, 60, 100}, {0x90, 60, 0}}, 1},
      {"system exclusive cancels running status", {0x90, 60, 100, 0xF0, 1, 0xF7, 60, 0},
       {{0x90, 60, 100}}, 1, 2, {{0x80, 60, 0}}},
      {"note cut off after its first data byte", {0x90, 60, 0xB0, 7, 100},
       {{0xB0, 7, 100}}, 0, 1},
      {"status cut off before any data", {0x90, 0xE0, 0, 64}, {{0xE0, 0, 64}}, 0, 1},
      {"stray data before any status", {60, 100, 0x90, 60, 100, 0x80, 60, 64},
       {{0x90, 60, 100}, {0x80, 60, 64}}, 0, 2},
      {"end of exclusive with no start", {0xF7, 0x90, 61, 1}, {{0x90, 61, 1}}, 0, 1,
       {{0x80, 61, 0}}},
      {"system common consumed with its data, running status cancelled",
       {0x90, 60, 100, 0xF2, 0x10, 0x20, 0xF3, 5, 0xF1, 0x31, 0xF6, 62, 100, 0x90, 60, 0},
       {{0x90, 60, 100}, {0x90, 60, 0}}, 0, 2},
      {"system common cut off", {0xF2, 0x10, 0x90, 60, 0}, {{0x90, 60, 0}}, 0, 1},
      {"reset and active sensing come out", {0xFE, 0xFF}, {{0xFE, 0, 0}, {0xFF, 0, 0}}},
      {"notes without note-offs",
       {0x90, 60, 100, 0x9F, 36, 127, 0x90, 64, 90, 0x90, 60, 0, 0x99, 42, 1},
       {{0x90, 60, 100}, {0x9F, 36, 127}, {0x90, 64, 90}, {0x90, 60, 0}, {0x99, 42, 1}}, 0, 0,
       {{0x80, 64, 0}, {0x89, 42, 0}, {0x8F, 36, 0}}},
      {"all notes off ends a channel's notes", {0x90, 60, 1, 0x91, 61, 1, 0xB0, 123, 0},
       {{0x90, 60, 1}, {0x91, 61, 1}, {0xB0, 123, 0}}, 0, 0, {{0x81, 61, 0}}},
  };
  // Each case gets a fresh parser and HeldNotes, so counts and held notes never carry from one row
  // to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiInputParser parser;
    HeldNotes held;
    std::vector<Msg> out;
    for (uint8_t byte : c.in) {
      MidiInputMessage m;
      // Feed returns true only when a whole message is complete. Each one is both recorded and
      // handed to HeldNotes, so the release list follows exactly what came out of the decoder.
      if (!parser.Feed(byte, &m)) continue;
      out.push_back({m.status, m.data1, m.data2});
      held.Take(m);
    }
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(parser.sysexSkipped(), c.sysex);
    EXPECT_EQ(parser.malformed(), c.malformed);
    std::vector<Msg> released;
    // ReleaseAll is given 5.0 ms and every note-off it emits must carry that time. Afterwards no
    // note may remain held.
    held.ReleaseAll(5.0, [&](const MidiInputMessage& m) {
      EXPECT_EQ(m.atMs, 5.0);
      released.push_back({m.status, m.data1, m.data2});
    });
    EXPECT_EQ(released, c.released);
    EXPECT_FALSE(held.any());
  }
}

TEST(MidiInputParser, ResetForgetsRunningStatusAndAMessageUnderWay) {
  MidiInputParser parser;
  MidiInputMessage m;
  // Leaves running status 0x90 and a half-built note (key 62 with no velocity yet) in the parser
  // before the reset.
  for (uint8_t byte : {0x90, 60, 100, 62}) parser.Feed(byte, &m);
  parser.Reset();
  // Without the reset, 100 would complete the note 62/100. After it there is no status left, so
  // the byte is stray and nothing comes out.
  EXPECT_FALSE(parser.Feed(100, &m));
  EXPECT_EQ(parser.malformed(), 1u);  // only the stray byte after the reset
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-file MIDI writer and the reader the tests check files with: what one writes the other
// reads back, and files of other programs (running status, unknown chunks) or damaged ones. The
// spooled writer writes what the whole-file one does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "files/MidiFile.h"
#include "files/MidiFileSpool.h"

namespace velk {
namespace {

TEST(MidiFile, WhatIsWrittenReadsBack) {
  MidiFile file;
  file.tracks.resize(2);
  const auto tempo = TempoEvent(166);
  file.tracks[0].events = {{0, {tempo.begin(), tempo.end()}}, {200000, {0xB3, 123, 0}}};
  file.tracks[1].events = {{0, MetaEvent(kMetaTrackName, "Track 1")}, {0, {0xC2, 41}},
                           {24, {0x92, 60, 90}}, {48, {0x82, 60, 0}}};
  file.tracks[0].endTick = file.tracks[1].endTick = 300000;
  MidiFile read;
  std::string problem;
  ASSERT_TRUE(ReadMidiFile(WriteMidiFile(file), &read, &problem)) << problem;
  EXPECT_EQ(read.format, 1);
  EXPECT_EQ(read.division, 96);
  ASSERT_EQ(read.tracks.size(), 2u);
  for (size_t t = 0; t < 2; ++t) {
    EXPECT_EQ(read.tracks[t].events, file.tracks[t].events);
    EXPECT_EQ(read.tracks[t].endTick, 300000u);
  }
  EXPECT_EQ(MicrosecondsPerQuarter(166), 664000u);
}

// Tracks that grow side by side, each over several spool blocks, come out one after the other as
// the whole-file writer puts them, even with a spool folder that does not exist (the system's
// temporary folder stands in).
TEST(MidiFileSpool, WritesWhatTheWholeFileWriterWrites) {
  MidiFile file;
  file.tracks.resize(3);
  MidiFileSpool spool(3, "/nonexistent/velk");
  for (uint64_t tick = 0; tick < 60000; ++tick) {
    const size_t track = tick % 5 == 0 ? 0 : 1 + tick % 2;
    const std::vector<uint8_t> bytes =
        tick % 7 == 0 ? MetaEvent(kMetaTrackName, std::string(tick % 300, 'x'))
                      : std::vector<uint8_t>{0x90, uint8_t(tick % 128), 90};
    file.tracks[track].events.push_back({tick * 3, bytes});
    spool.Add(track, tick * 3, bytes.data(), bytes.size());
    if (tick % 1000 == 0) spool.Flush();
  }
  for (MidiFileTrack& t : file.tracks) t.endTick = 200000;
  spool.End(200000);
  EXPECT_LT(spool.heldBytes(), 3u * 64 * 1024);
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(spool.WriteTo(fileno(out)), 0);
  const std::vector<uint8_t> expected = WriteMidiFile(file);
  ASSERT_GT(expected.size(), 1000000u);
  std::vector<uint8_t> written(expected.size() + 1);
  ASSERT_EQ(::pread(fileno(out), written.data(), written.size(), 0), ssize_t(expected.size()));
  written.pop_back();
  EXPECT_EQ(written, expected);
  std::fclose(out);
}

TEST(MidiFile, ReadsOtherFilesAndRefusesDamagedOnes) {
  const std::vector<uint8_t> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  const auto withTrack = [&](std::vector<uint8_t> body) {
    std::vector<uint8_t> bytes = header;
    // A chunk of an unknown kind comes first: it is skipped.
    bytes.insert(bytes.end(), {'X', 'y', 'z', 'w', 0, 0, 0, 2, 1, 2});
    bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(body.size())});
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  MidiFile read;
  std::string problem;
  // Running status: the second and third note share the first's status byte.
  ASSERT_TRUE(ReadMidiFile(withTrack({0, 0x90, 60, 90, 10, 62, 90, 10, 60, 0, 0, 0xFF, 0x2F, 0}),
                           &read, &problem))
      << problem;
  ASSERT_EQ(read.tracks.size(), 1u);
  EXPECT_EQ(read.tracks[0].events,
            (std::vector<MidiFileEvent>{{0, {0x90, 60, 90}}, {10, {0x90, 62, 90}}, {20, {0x90, 60, 0}}}));

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* problem;
  } damaged[] = {
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "not a Standard MIDI File"},
      {"a division of 0", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0, 0},
       "a quarter note of no ticks"},
      {"no end of track", withTrack({0, 0x90, 60, 90}), "a track has no end-of-track event"},
      {"a message cut short", withTrack({0, 0x90, 60}), "a channel message is cut short"},
      // A program change without its program: the note-on after it is no data of it.
      {"a status among a message's data", withTrack({0, 0xC0, 0x90, 60, 64, 0, 0xFF, 0x2F, 0}),
       "a channel message is cut short"},
      // 2^64, then 2^63 twice: numbers and times beyond 64 bits are refused, not wrapped.
      {"a delta past 64 bits", withTrack({0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0,
                                          0xFF, 0x2F, 0}), "a number larger than 64 bits"},
      {"a meta length past 64 bits", withTrack({0, 0xFF, 1, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                0x80, 0x80, 0x80, 0, 0, 0xFF, 0x2F, 0}),
       "a number larger than 64 bits"},
      {"a time past 64 bits", withTrack({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0,
                                         0x90, 60, 90, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                         0x80, 0x80, 0, 0xFF, 0x2F, 0}),
       "an event later than 64 bits of ticks"},
      {"data with no status", withTrack({0, 60, 90, 0, 0xFF, 0x2F, 0}), "a data byte with no status before it"},
      {"a track past the end", [&] {
         auto b = withTrack({0, 0xFF, 0x2F, 0});
         b.pop_back();
         return b;
       }(), "a chunk runs past the end of the file"},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    EXPECT_FALSE(ReadMidiFile(d.bytes, &read, &problem));
    EXPECT_EQ(problem, d.problem);
  }
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <set>
#include <vector>

#include "files/CompositionBytes.h"
#include "tests/files/CompositionSamples.h"

namespace velk {
namespace {

using testing_files::FileBytes;
using testing_files::Int32At;
using testing_files::PutInt32At;
using testing_files::SampleComposition;
using testing_files::SampleTrack;

// Writes a bool flag as the file stores it, 1 or 0. The clamping test shows that the reader takes
// any nonzero value as set.
int32_t Flag(bool b) { return b ? 1 : 0; }

// A file of any version, laid out from the field table: each field only from the version that
// introduced it.
std::vector<uint8_t> FileOfVersion(int32_t version, const Composition& c) {
  // The header is the four magic letters, then version, track count and speed as 32-bit
  // little-endian integers, so the scales text starts at offset 16.
  FileBytes f;
  f.Chars("velk").Int(version).Int(static_cast<int32_t>(c.tracks.size())).Int(c.speed);
  // Version 102 has a 256-byte scales field and 103 a 1024-byte one, while 100 and 101 have none.
  // The reader treats the last byte of a field as its end, so at most 255 or 1023 characters fit.
  if (version == 102) f.Text(c.scalesText.substr(0, 255), 256);
  if (version >= 103) f.Text(c.scalesText.substr(0, 1023), 1024);
  // Every track is written, even past 16, so the reader's limit on records can be tested with a
  // file the library's writer would not make.
  for (const TrackRecord& t : c.tracks) {
    f.Int(t.channel).Int(t.program).Int(t.volumeCopy).Int(Flag(t.mute));
    // Newer fields are inserted inside the record, not appended. In 103 autoNormalize sits between
    // mute and barBound, so every later offset moves with the version.
    if (version >= 103) f.Int(Flag(t.autoNormalize));
    if (version >= 101) f.Int(Flag(t.barBound)).Int(Flag(t.seedLoop));
    if (version >= 102) f.Int(Flag(t.rawFeedback));
    if (version >= 103) f.Int(t.firstRange).Int(t.secondRange);
    // Vol is in every version. H and R follow it only from 102, then the six other sliders come in
    // fixed pairs.
    f.Int(t.sliders[kSliderVol]);
    if (version >= 102) f.Int(t.sliders[kSliderH]).Int(t.sliders[kSliderR]);
    f.Int(t.sliders[kSliderPR]).Int(t.sliders[kSliderPC]);
    f.Int(t.sliders[kSliderDR]).Int(t.sliders[kSliderDC]);
    f.Int(t.sliders[kSliderVR]).Int(t.sliders[kSliderVC]);
    // The seed text field is 256 bytes in every version, and the 16 weights close the record.
    f.Text(t.seedText.substr(0, 255), 256);
    for (int32_t w : t.weights) f.Int(w);
  }
  return f.bytes();
}

// Shorthand so that tests can pass a byte vector; the cut tests call ReadComposition on a span
// directly.
ReadResult Read(const std::vector<uint8_t>& bytes) { return ReadComposition(bytes); }

// Compares the writer's output with the field table, then pins a few offsets by hand. A
// version-103 header is 16 + 1024 = 1040 bytes. A record is 40 bytes of integers and flags, 36 of
// sliders, 256 of seed text and 64 of weights, 396 in all.
TEST(CompositionBytes, WritesTheVersion103LayoutFieldByField) {
  Composition c = SampleComposition(2);
  c.tracks[1].firstRange = -2;  // range positions are stored as they stand, sign included
  const std::vector<uint8_t> written = WriteComposition(c);
  EXPECT_EQ(written, FileOfVersion(103, c));

  // A few absolute offsets, so that the field table above is anchored too.
  EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "velk");
  EXPECT_EQ(Int32At(written, 4), 103);
  EXPECT_EQ(Int32At(written, 8), 2);
  EXPECT_EQ(Int32At(written, 12), 200);
  // The scales text starts right after the speed, and 'C' is the first letter of the sample's
  // text.
  EXPECT_EQ(written[16], 'C');
  // The second record starts after the header and one whole record: 1040 + 396 = 1436.
  const size_t second = 1040 + 396;
  // Offset 8 in a record is the volume copy, written as 100 minus the Vol slider.
  EXPECT_EQ(Int32At(written, second + 8), 100 - c.tracks[1].sliders[kSliderVol]);
  // Offset 32 is firstRange, and the -2 set above must come back with its sign.
  EXPECT_EQ(Int32At(written, second + 32), -2);
  // In 103, Vol is at 40, H at 44 and R at 48, so PR lands at 52 and VC at 72.
  EXPECT_EQ(Int32At(written, second + 52), c.tracks[1].sliders[kSliderPR]);
  EXPECT_EQ(Int32At(written, second + 56), c.tracks[1].sliders[kSliderPC]);
  EXPECT_EQ(Int32At(written, second + 72), c.tracks[1].sliders[kSliderVC]);
  // The seed text begins at 76 and the first weight at 76 + 256 = 332; the last weight is at 332 +
  // 15 * 4 = 392.
  EXPECT_EQ(written[second + 76], '4');
  EXPECT_EQ(Int32At(written, second + 332), c.tracks[1].weights[0]);
  EXPECT_EQ(Int32At(written, second + 392), c.tracks[1].weights[15]);
}

// The stored volume copy is ignored when writing. With Vol at 30 the record holds 100 - 30 = 70,
// not 12345. The reader instead keeps whatever the file holds there, as the clamping test shows.
TEST(CompositionBytes, VolumeCopyIsDerivedFromTheVolSliderWhenWritten) {
  Composition c = SampleComposition(1);
  c.tracks[0].volumeCopy = 12345;
  c.tracks[0].sliders[kSliderVol] = 30;
  const std::vector<uint8_t> written = WriteComposition(c);
  EXPECT_EQ(Int32At(written, 1040 + 8), 70);
}

// Each track adds 396 bytes to the 1040-byte header, so 16 tracks make 1040 + 16 * 396 = 7376. A
// 17th track is dropped, so both the size and the stored count stop at 16.
TEST(CompositionBytes, FileSizeFollowsTheTrackCountUpToSixteen) {
  const struct {
    int tracks;
    size_t bytes;
    int32_t storedCount;
  } cases[] = {{0, 1040, 0}, {1, 1436, 1}, {16, 7376, 16}, {17, 7376, 16}};
  for (const auto& k : cases) {
    const std::vector<uint8_t> written = WriteComposition(SampleComposition(k.tracks));
    EXPECT_EQ(written.size(), k.bytes) << k.tracks;
    EXPECT_EQ(Int32At(written, 8), k.storedCount) << k.tracks;
  }
  // A default composition is written and read back with no tracks.
  const ReadResult empty = Read(WriteComposition(Composition{}));
  ASSERT_TRUE(empty.ok);
  EXPECT_TRUE(empty.composition.tracks.empty());
}

// 1023 and 255 characters are the longest texts the 1024- and 256-byte fields hold. The last
// letters differ, so a lost final character shows. An empty seed text must come back empty too.
TEST(CompositionBytes, RoundTripKeepsEveryFieldWithTextsAtTheirLimits) {
  Composition c = SampleComposition(5);
  c.scalesText = std::string(1022, 'a') + "z";
  c.tracks[2].seedText = std::string(254, 'b') + "y";
  c.tracks[3].seedText.clear();
  const ReadResult read = Read(WriteComposition(c));
  ASSERT_TRUE(read.ok) << read.message;
  EXPECT_EQ(read.message, "");
  EXPECT_EQ(read.version, 103);
  EXPECT_EQ(read.composition, c);
}

// With one extra character and with 500, the texts come back at 1023 and 255 characters, the part
// that fits before each field's last byte.
TEST(CompositionBytes, LongTextsAreCutToTheirFields) {
  for (size_t extra : {size_t{1}, size_t{500}}) {
    Composition c = SampleComposition(1);
    c.scalesText = std::string(1023, 's') + std::string(extra, 'X');
    c.tracks[0].seedText = std::string(255, 'd') + std::string(extra, 'X');
    const ReadResult read = Read(WriteComposition(c));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.composition.scalesText, std::string(1023, 's')) << extra;
    EXPECT_EQ(read.composition.tracks[0].seedText, std::string(255, 'd')) << extra;
  }
}

// When a field holds no NUL, the reader stops one byte short of its end, so 1024 'k' bytes give
// 1023 characters. The weights after the seed text still read correctly, so the reader does not
// run on past the field.
TEST(CompositionBytes, TextsEndAtTheFirstNulOrBeforeTheFieldsLastByte) {
  // Fields filled to the brim without a terminator, as another writer might leave them.
  Composition c = SampleComposition(1);
  std::vector<uint8_t> bytes = FileOfVersion(103, c);
  // Bytes 16 to 1040 are the whole scales field, and 1040 + 76 to 1040 + 332 the whole seed field
  // of the first record.
  std::fill(bytes.begin() + 16, bytes.begin() + 1040, 'k');
  std::fill(bytes.begin() + 1040 + 76, bytes.begin() + 1040 + 332, 'n');
  ReadResult read = Read(bytes);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.composition.scalesText, std::string(1023, 'k'));
  EXPECT_EQ(read.composition.tracks[0].seedText, std::string(255, 'n'));
  EXPECT_EQ(read.composition.tracks[0].weights, c.tracks[0].weights);

  // A NUL in the fourth byte ends the scales text after three letters. A NUL in the first byte
  // leaves the seed text empty.
  bytes[16 + 3] = 0;
  bytes[1040 + 76] = 0;
  read = Read(bytes);
  EXPECT_EQ(read.composition.scalesText, "kkk");
  EXPECT_EQ(read.composition.tracks[0].seedText, "");

  Composition old = SampleComposition(1);
  old.scalesText = std::string(300, 'v');
  // In version 102 the scales field spans bytes 16 to 272. A full field gives 255 characters, and
  // the record after it must still line up.
  std::vector<uint8_t> v102 = FileOfVersion(102, old);
  std::fill(v102.begin() + 16, v102.begin() + 272, 'v');
  read = Read(v102);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.composition.scalesText, std::string(255, 'v'));
  EXPECT_EQ(read.composition.tracks[0].seedText, old.tracks[0].seedText);
}

// The header and record sizes per version follow FileOfVersion. Version 100 has no text and a
// 364-byte record. 101 adds two flags (372). 102 adds a 256-byte text, a flag and two sliders
// (272, 384). 103 adds the 1024-byte text and three more fields (1040, 396).
TEST(CompositionBytes, OlderVersionsReadTheirFieldsAndLeaveTheRestAtDefaults) {
  const struct {
    int32_t version;
    size_t header;
    size_t record;
  } versions[] = {{100, 16, 364}, {101, 16, 372}, {102, 272, 384}, {103, 1040, 396}};
  const Composition sample = SampleComposition(2);
  const TrackRecord fresh;
  for (const auto& v : versions) {
    SCOPED_TRACE(v.version);
    const std::vector<uint8_t> bytes = FileOfVersion(v.version, sample);
    ASSERT_EQ(bytes.size(), v.header + 2 * v.record);

    // Fields a version lacks are expected at a fresh TrackRecord's values, and a file before 102
    // reports no scales text at all.
    Composition expected = sample;
    if (v.version < 102) {
      expected.hasScalesText = false;
      expected.scalesText.clear();
    }
    for (TrackRecord& t : expected.tracks) {
      if (v.version < 103) {
        t.autoNormalize = fresh.autoNormalize;
        t.firstRange = fresh.firstRange;
        t.secondRange = fresh.secondRange;
      }
      if (v.version < 102) {
        t.rawFeedback = fresh.rawFeedback;
        t.sliders[kSliderH] = fresh.sliders[kSliderH];
        t.sliders[kSliderR] = fresh.sliders[kSliderR];
      }
      if (v.version < 101) {
        t.barBound = fresh.barBound;
        t.seedLoop = fresh.seedLoop;
      }
    }
    const ReadResult read = Read(bytes);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.version, v.version);
    EXPECT_EQ(read.composition, expected);
  }
}

// Every version below 100, down to the lowest integer, is read with the 100 layout and reported as
// 100.
TEST(CompositionBytes, VersionsBelow100ReadAsVersion100) {
  const std::vector<uint8_t> v100 = FileOfVersion(100, SampleComposition(2));
  const ReadResult reference = Read(v100);
  ASSERT_TRUE(reference.ok);
  for (int32_t version : {99, 0, -1, INT32_MIN}) {
    std::vector<uint8_t> bytes = v100;
    PutInt32At(bytes, 4, version);
    const ReadResult read = Read(bytes);
    ASSERT_TRUE(read.ok) << version;
    EXPECT_EQ(read.version, 100) << version;
    EXPECT_EQ(read.composition, reference.composition) << version;
  }
}

// A file is refused when it is shorter than its four magic letters, when the magic differs in any
// letter or in case, or when its version is above 103. A refused read must leave the composition
// at its defaults.
TEST(CompositionBytes, RefusesWhatItCannotRead) {
  const std::vector<uint8_t> good = WriteComposition(SampleComposition(1));
  // Both helpers patch a valid one-track file, so only the named part is wrong.
  auto withVersion = [&](int32_t version) {
    std::vector<uint8_t> bytes = good;
    PutInt32At(bytes, 4, version);
    return bytes;
  };
  auto withMagic = [&](const std::string& magic) {
    std::vector<uint8_t> bytes = good;
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "Can't read file"},
      {"three bytes", {'v', 'e', 'l'}, "Can't read file"},
      {"upper case magic", withMagic("VELK"), "This ain't no Velk file"},
      {"one letter in upper case", withMagic("velK"), "This ain't no Velk file"},
      {"other magic", withMagic("MThd"), "This ain't no Velk file"},
      {"version 104", withVersion(104), "This file was made by a newer version of Velk. Please upgrade."},
      {"largest version", withVersion(INT32_MAX),
       "This file was made by a newer version of Velk. Please upgrade."},
  };
  for (const auto& k : cases) {
    const ReadResult read = Read(k.bytes);
    EXPECT_FALSE(read.ok) << k.name;
    EXPECT_EQ(read.message, k.message) << k.name;
    EXPECT_EQ(read.composition, Composition{}) << k.name;
  }
}

// One field of a valid one-track file replaced by a value outside its range.
struct BadValueCase {
  const char* name;
  // Byte offset of the patched field in a one-track version-103 file.
  size_t offset;
  int32_t value;
  std::function<void(Composition&)> expect;  // applied to what the unchanged file reads as
};

// Each case writes one bad value into a good file and expects the sample with only that field
// changed. Channel is held to 0 to 15, program to 0 to 127, and sliders and weights to 0 to 100.
// Range positions and the volume copy are kept as they stand, and any nonzero flag reads as set.
// Speed zero or below reads as 166; a positive speed is held between 37 and 750.
TEST(CompositionBytes, ClampsValuesOutOfRange) {
  const size_t r = 1040;  // the first record
  const BadValueCase cases[] = {
      {"track count below zero", 8, -5, [](Composition& c) { c.tracks.clear(); }},
      {"speed zero", 12, 0, [](Composition& c) { c.speed = 166; }},
      {"speed negative", 12, -7, [](Composition& c) { c.speed = 166; }},
      {"speed lowest", 12, INT32_MIN, [](Composition& c) { c.speed = 166; }},
      {"speed faster than tempo 400", 12, 1, [](Composition& c) { c.speed = 37; }},
      {"speed past the MIDI tempo field", 12, 4195, [](Composition& c) { c.speed = 750; }},
      {"speed highest", 12, INT32_MAX, [](Composition& c) { c.speed = 750; }},
      {"channel too high", r + 0, 99, [](Composition& c) { c.tracks[0].channel = 15; }},
      {"channel negative", r + 0, -1, [](Composition& c) { c.tracks[0].channel = 0; }},
      {"program negative", r + 4, -3, [](Composition& c) { c.tracks[0].program = 0; }},
      {"program too high", r + 4, 128, [](Composition& c) { c.tracks[0].program = 127; }},
      {"volume copy is only kept", r + 8, 12345, [](Composition& c) { c.tracks[0].volumeCopy = 12345; }},
      {"flag 7 is set", r + 24, 7, [](Composition& c) { c.tracks[0].seedLoop = true; }},
      {"flag -1 is set", r + 12, -1, [](Composition& c) { c.tracks[0].mute = true; }},
      {"range below the bar", r + 32, -2000, [](Composition& c) { c.tracks[0].firstRange = -2000; }},
      {"range above the bar", r + 36, 5000, [](Composition& c) { c.tracks[0].secondRange = 5000; }},
      {"Vol below the top", r + 40, -1, [](Composition& c) { c.tracks[0].sliders[kSliderVol] = 0; }},
      {"R below the bottom", r + 48, 101, [](Composition& c) { c.tracks[0].sliders[kSliderR] = 100; }},
      {"VC far out", r + 72, INT32_MAX, [](Composition& c) { c.tracks[0].sliders[kSliderVC] = 100; }},
      {"weight negative", r + 332, -20, [](Composition& c) { c.tracks[0].weights[0] = 0; }},
      {"weight too high", r + 392, 250, [](Composition& c) { c.tracks[0].weights[15] = 100; }},
  };
  const Composition sample = SampleComposition(1);
  const std::vector<uint8_t> good = WriteComposition(sample);
  for (const BadValueCase& k : cases) {
    std::vector<uint8_t> bytes = good;
    // Written little-endian, as FileOfVersion writes its integers.
    PutInt32At(bytes, k.offset, k.value);
    Composition expected = sample;
    // The case's lambda changes the expected composition to the clamped value.
    k.expect(expected);
    const ReadResult read = Read(bytes);
    ASSERT_TRUE(read.ok) << k.name;
    EXPECT_EQ(read.composition, expected) << k.name;
  }
}

// Offset 20 of the record is barBound. A 7 reads as set, and writing it back gives 1, not the 7
// that was read.
TEST(CompositionBytes, FlagHolding7IsWrittenBackAs1) {
  std::vector<uint8_t> bytes = WriteComposition(SampleComposition(1));
  PutInt32At(bytes, 1040 + 20, 7);
  const ReadResult read = Read(bytes);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(Int32At(WriteComposition(read.composition), 1040 + 20), 1);
}

// All 17 records are written with program set to their index, so the result shows which 16 were
// taken: the first ones, in order.
TEST(CompositionBytes, TrackCountAbove16ReadsTheFirst16Records) {
  Composition c;
  for (int i = 0; i < 17; ++i) {
    c.tracks.push_back(SampleTrack(0));
    c.tracks.back().program = i;
  }
  const std::vector<uint8_t> seventeen = FileOfVersion(103, c);
  const ReadResult read = Read(seventeen);
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.composition.tracks.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read.composition.tracks[i].program, i);
}

// Missing records hold a new panel's defaults, each on the lowest channel no track before it has,
// so that no two panels share a channel (the window finds a track by its channel).
TEST(CompositionBytes, TracksWhoseRecordsAreMissingGetDefaultsOnFreeChannels) {
  // The header claims 1000 tracks but only two records follow, and the count is capped at 16.
  std::vector<uint8_t> bytes = WriteComposition(SampleComposition(2));  // channels 3 and 4
  PutInt32At(bytes, 8, 1000);
  const ReadResult read = Read(bytes);
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.composition.tracks.size(), 16u);
  // Records that are present are read as usual.
  EXPECT_EQ(read.composition.tracks[1], SampleTrack(1));
  // Channels 3 and 4 belong to the first two tracks, so the 14 default tracks take the remaining
  // channels from lowest up.
  const int channels[] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (size_t i = 2; i < 16; ++i) {
    TrackRecord expected;
    expected.channel = channels[i - 2];
    EXPECT_EQ(read.composition.tracks[i], expected) << i;
  }
}

// The second record keeps only its first 100 bytes, so channel and program are complete and
// program is kept. A cut record does not keep a channel an earlier track already has; it moves to
// the lowest free one. A whole file keeps the shared channel 3.
TEST(CompositionBytes, RecordCutInsideKeepsWhatItHolds) {
  Composition c = SampleComposition(2);
  c.tracks[1].channel = 3;  // two tracks may share a channel in a whole file
  std::vector<uint8_t> bytes = WriteComposition(c);
  bytes.resize(kCompositionHeaderBytes + kTrackRecordBytes + 100);  // into the second record
  ReadResult read = Read(bytes);
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.composition.tracks.size(), 2u);
  EXPECT_EQ(read.composition.tracks[1].channel, 0);  // cut short: 3 is taken
  EXPECT_EQ(read.composition.tracks[1].program, SampleTrack(1).program);

  read = Read(WriteComposition(c));
  EXPECT_EQ(read.composition.tracks[1].channel, 3);
}

TEST(CompositionBytes, BytesAfterTheLastRecordAreIgnored) {
  const Composition c = SampleComposition(2);
  std::vector<uint8_t> bytes = WriteComposition(c);
  bytes.insert(bytes.end(), 500, 0xFF);
  const ReadResult read = Read(bytes);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.composition, c);
}

// Where each field of a two-track version-103 file lies, and how to take it from the full file's
// composition. The reader must fill exactly the fields that lie completely before a cut.
struct FieldPlace {
  // Start of the field in the file.
  size_t offset;
  // Length in bytes; a field counts as read only when all of it lies before the cut.
  size_t size;
  // Copies the field from the full composition into the expected one.
  std::function<void(const Composition& from, Composition& to)> copy;
};

// Magic, version and track count are not listed. The test handles them itself: reading succeeds
// from 4 bytes on, the version reads as 103, and the tracks exist once the count field is whole.
std::vector<FieldPlace> FieldsOfTwoTrackFile() {
  std::vector<FieldPlace> fields = {
      {12, 4, [](const Composition& f, Composition& t) { t.speed = f.speed; }},
      {16, 1024, [](const Composition& f, Composition& t) { t.scalesText = f.scalesText; }},
  };
  for (size_t i = 0; i < 2; ++i) {
    // Record i starts after the header and i whole records.
    const size_t r = 1040 + i * 396;
    // Builds a copier for any TrackRecord member through a pointer to member, so flags, integers
    // and the seed text share one helper.
    auto track = [i](auto member) {
      return [i, member](const Composition& f, Composition& t) {
        t.tracks[i].*member = f.tracks[i].*member;
      };
    };
    auto slider = [i](int k) {
      return [i, k](const Composition& f, Composition& t) {
        t.tracks[i].sliders[k] = f.tracks[i].sliders[k];
      };
    };
    const std::vector<FieldPlace> record = {
        {r + 0, 4, track(&TrackRecord::channel)},
        {r + 4, 4, track(&TrackRecord::program)},
        {r + 8, 4, track(&TrackRecord::volumeCopy)},
        {r + 12, 4, track(&TrackRecord::mute)},
        {r + 16, 4, track(&TrackRecord::autoNormalize)},
        {r + 20, 4, track(&TrackRecord::barBound)},
        {r + 24, 4, track(&TrackRecord::seedLoop)},
        {r + 28, 4, track(&TrackRecord::rawFeedback)},
        {r + 32, 4, track(&TrackRecord::firstRange)},
        {r + 36, 4, track(&TrackRecord::secondRange)},
        {r + 40, 4, slider(kSliderVol)},
        {r + 44, 4, slider(kSliderH)},
        {r + 48, 4, slider(kSliderR)},
        {r + 52, 4, slider(kSliderPR)},
        {r + 56, 4, slider(kSliderPC)},
        {r + 60, 4, slider(kSliderDR)},
        {r + 64, 4, slider(kSliderDC)},
        {r + 68, 4, slider(kSliderVR)},
        {r + 72, 4, slider(kSliderVC)},
        {r + 76, 256, track(&TrackRecord::seedText)},
    };
    fields.insert(fields.end(), record.begin(), record.end());
    for (size_t j = 0; j < 16; ++j) {
      // The 16 weights follow the seed text at 332, 4 bytes each.
      fields.push_back({r + 332 + 4 * j, 4, [i, j](const Composition& f, Composition& t) {
                          t.tracks[i].weights[j] = f.tracks[i].weights[j];
                        }});
    }
  }
  return fields;
}

// Reads every prefix of a two-track file, from 0 bytes to all of them, and checks that exactly the
// complete fields are filled. The texts fill their fields, so a cut inside a text must leave it at
// its default rather than keep part of it.
TEST(CompositionBytes, FileCutAnywhereKeepsDefaultsForWhatIsMissing) {
  Composition full = SampleComposition(2);
  full.scalesText = std::string(1023, 'h');
  full.tracks[1].seedText = std::string(255, 'q');
  const std::vector<uint8_t> bytes = WriteComposition(full);
  const std::vector<FieldPlace> fields = FieldsOfTwoTrackFile();

  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    const ReadResult read = ReadComposition(std::span(bytes.data(), cut));
    // Fewer than four bytes cannot hold the magic.
    if (cut < 4) {
      EXPECT_FALSE(read.ok);
      EXPECT_EQ(read.message, "Can't read file");
      continue;
    }
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.version, 103);  // also when the version itself is cut off
    Composition expected;
    // The two tracks appear only once the count field, bytes 8 to 12, is whole. Before that, none
    // are created.
    if (cut >= 12) expected.tracks.resize(2);
    for (const FieldPlace& field : fields) {
      if (field.offset + field.size <= cut) field.copy(full, expected);
    }
    // A record the cut reaches into takes the lowest free channel when its own is taken.
    std::set<int32_t> taken;
    for (size_t i = 0; i < expected.tracks.size(); ++i) {
      int32_t& channel = expected.tracks[i].channel;
      // Record i is incomplete when the cut falls before header + (i + 1) * record bytes. If its
      // channel, read or default, equals that of an earlier track, the lowest unused channel
      // replaces it.
      if (cut < kCompositionHeaderBytes + (i + 1) * kTrackRecordBytes && taken.count(channel))
        for (channel = 0; taken.count(channel);) ++channel;
      taken.insert(channel);
    }
    ASSERT_EQ(read.composition, expected);
  }
}

// A version-100 record begins with 16 bytes of channel, program, volume copy and mute, then 28
// bytes of sliders (Vol and six others), 44 in all.
TEST(CompositionBytes, OldFileCutInsideARecordKeepsItsHeaderAndDefaults) {
  const Composition sample = SampleComposition(1);
  const std::vector<uint8_t> v100 = FileOfVersion(100, sample);
  // Ends inside the seed text (offset 16 + 44 + 10): the sliders are there, the rest is not.
  const ReadResult read = ReadComposition(std::span(v100.data(), 16 + 44 + 10));
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.version, 100);
  // A version-100 file has no scales text.
  EXPECT_FALSE(read.composition.hasScalesText);
  EXPECT_EQ(read.composition.speed, sample.speed);
  ASSERT_EQ(read.composition.tracks.size(), 1u);
  const TrackRecord& t = read.composition.tracks[0];
  EXPECT_EQ(t.sliders[kSliderVC], sample.tracks[0].sliders[kSliderVC]);
  EXPECT_EQ(t.sliders[kSliderPR], sample.tracks[0].sliders[kSliderPR]);
  // H is not in version 100, so it stays at its default even though the record is partly present.
  EXPECT_EQ(t.sliders[kSliderH], TrackRecord{}.sliders[kSliderH]);
  // A partial seed text is dropped whole.
  EXPECT_EQ(t.seedText, "");
  EXPECT_EQ(t.weights, TrackRecord{}.weights);
}

}  // namespace
}  // namespace velk

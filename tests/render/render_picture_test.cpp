// SPDX-License-Identifier: GPL-3.0-or-later
// velk-render's picture: the lanes hold exactly the notes the .mid holds for the same seed, and
// the PNG shows a lane of coloured notes per track over the whole length under the harmony.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/velk-render/HeadlessComposition.h"
#include "tools/velk-render/RenderPicture.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

std::string Example(const char* name) { return std::string(VELK_EXAMPLES_DIR) + "/" + name; }

struct NoteOn {
  int64_t tick;
  int pitch, velocity;
  bool operator==(const NoteOn&) const = default;
};

class RenderPictureTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(song_.Load(Example("c-major-song.vel")));
    ticks_ = 30 * 1000 / song_.speed();
    dir_ = fs::temp_directory_path() / ("velk-picture-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  HeadlessComposition song_;
  int64_t ticks_ = 0;
  fs::path dir_;
};

TEST_F(RenderPictureTest, LanesHoldTheNotesOfTheMidiRender) {
  const RenderedSong rendered = song_.Render(1u, ticks_);
  const RenderedLanes lanes = RecordLanes(song_, 1, ticks_);
  ASSERT_EQ(lanes.tracks.size(), static_cast<size_t>(song_.TrackCount()));
  EXPECT_EQ(lanes.endTick, ticks_);

  std::map<int, std::vector<NoteOn>> sent;  // by channel, as velk-render keeps them
  for (const TimedMessage& m : rendered.notes)
    if ((m.status & 0xF0) == 0x90 && m.tick < ticks_)
      sent[m.status & 0x0F].push_back({m.tick, m.data1, m.data2});
  for (int track = 0; track < song_.TrackCount(); ++track) {
    SCOPED_TRACE(track);
    const int channel = song_.TrackChannel(track);
    for (int other = 0; other < track; ++other) ASSERT_NE(song_.TrackChannel(other), channel);
    std::vector<NoteOn> drawn;
    for (const LaneNote& n : lanes.tracks[static_cast<size_t>(track)].notes)
      drawn.push_back({n.start, n.pitch, n.velocity});
    ASSERT_GT(drawn.size(), 4u);
    EXPECT_EQ(drawn, sent[channel]);
  }
}

constexpr uint32_t kBackground = 0xFBFAF6, kChordTone = 0x0072B2, kScaleTone = 0x56B4E9,
                   kSegmentA = 0xF3EEDD;

// How many pixels of rect show colour: itself, or mixed with the lane's background as far as a
// quiet note's is (at least 45 % colour).
int CountShadesOf(const QImage& image, const QRect& rect, uint32_t colour) {
  const int c[3] = {int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
  const int b[3] = {int(kBackground >> 16 & 0xFF), int(kBackground >> 8 & 0xFF),
                    int(kBackground & 0xFF)};
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int p[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
      int widest = 0;
      for (int k = 1; k < 3; ++k)
        if (std::abs(c[k] - b[k]) > std::abs(c[widest] - b[widest])) widest = k;
      const double share = double(p[widest] - b[widest]) / (c[widest] - b[widest]);
      bool on = share >= 0.44 && share <= 1.01;
      for (int k = 0; k < 3 && on; ++k) on = std::abs(b[k] + share * (c[k] - b[k]) - p[k]) <= 3;
      count += on;
    }
  return count;
}

TEST_F(RenderPictureTest, ThePictureHasALaneOfNotesPerTrackOverTheWholeLength) {
  const std::string path = (dir_ / "song.png").string();
  { std::ofstream(path) << "an older file in the way"; }
  std::string problem;
  ASSERT_TRUE(RenderPicture(song_, 1, ticks_, "c-major-song.vel", path, &problem)) << problem;
  // Replaced whole: nothing of the write is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  const QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  const SongPictureLayout layout =
      LayOutSongPicture(RenderPictureContent(song_, RecordLanes(song_, 1, ticks_), ""));
  EXPECT_EQ(image.width(), layout.width);
  EXPECT_EQ(image.height(), layout.height);
  EXPECT_LE(image.width(), SongPictureLayout::kMaxWidth);
  ASSERT_EQ(layout.laneTops.size(), static_cast<size_t>(song_.TrackCount()));

  const QRect harmony(layout.plotLeft, layout.harmonyTop, layout.plotWidth, layout.harmonyHeight);
  EXPECT_GT(CountShadesOf(image, harmony, kSegmentA), 100);
  for (size_t i = 0; i < layout.laneTops.size(); ++i) {
    SCOPED_TRACE(i);
    const QRect lane(layout.plotLeft, layout.laneTops[i], layout.plotWidth, layout.laneHeights[i]);
    EXPECT_GT(CountShadesOf(image, lane, kChordTone), 50);
    EXPECT_GT(CountShadesOf(image, lane, kScaleTone), 10);
    // Notes from the first fifth to the last.
    const int fifth = layout.plotWidth / 5;
    const QRect first(lane.left(), lane.top(), fifth, lane.height());
    const QRect last(lane.right() - fifth, lane.top(), fifth, lane.height());
    EXPECT_GT(CountShadesOf(image, first, kChordTone) + CountShadesOf(image, first, kScaleTone),
              10);
    EXPECT_GT(CountShadesOf(image, last, kChordTone) + CountShadesOf(image, last, kScaleTone), 10);
  }
}

TEST_F(RenderPictureTest, APictureThatCannotBeWrittenIsReported) {
  const std::string path = (dir_ / "missing" / "song.png").string();
  std::string problem;
  EXPECT_FALSE(RenderPicture(song_, 1, 40, "c-major-song.vel", path, &problem));
  EXPECT_NE(problem.find(path), std::string::npos) << problem;
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace velk

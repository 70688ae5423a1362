// SPDX-License-Identifier: GPL-3.0-or-later
// velk-render's picture: the lanes hold exactly the notes the .mid holds for the same seed, and
// the PNG shows a lane of coloured notes per track over the whole length under the harmony.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/CompositionLimits.h"
#include "draw/LanePainter.h"
#include "files/CompositionFile.h"
#include "tools/velk-render/HeadlessComposition.h"
#include "tools/velk-render/RenderPicture.h"

// Heap bytes in use through operator new, and the most there were since the test last set it.
std::atomic<size_t> g_heapInUse{0}, g_heapPeak{0};

void* operator new(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  const size_t inUse = g_heapInUse += malloc_usable_size(block);
  for (size_t peak = g_heapPeak; inUse > peak && !g_heapPeak.compare_exchange_weak(peak, inUse);) {
  }
  return block;
}
void operator delete(void* block) noexcept {
  if (!block) return;
  g_heapInUse -= malloc_usable_size(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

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
      LayOutSongPicture(RenderPictureContent(song_, 1, SurveyLanes(song_, 1, ticks_), ""));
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

// The notes are painted as a second play hands them over, none kept: the lanes look exactly as
// the window's painter draws them from every note at once.
TEST_F(RenderPictureTest, NotesPaintedAsTheyComeLookAsAllAtOnce) {
  const std::string path = (dir_ / "song.png").string();
  std::string problem;
  ASSERT_TRUE(RenderPicture(song_, 1, ticks_, "c-major-song.vel", path, &problem)) << problem;
  const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());

  const RenderedLanes lanes = RecordLanes(song_, 1, ticks_);
  const SongPictureLayout layout =
      LayOutSongPicture(RenderPictureContent(song_, 1, SurveyLanes(song_, 1, ticks_), ""));
  ASSERT_EQ(image.size(), QSize(layout.width, layout.height));
  QImage whole(image.size(), QImage::Format_RGB32);
  whole.fill(Qt::white);
  {
    QPainter painter(&whole);
    for (size_t i = 0; i < lanes.tracks.size(); ++i)
      PaintLane(painter,
                QRectF(layout.plotLeft, layout.laneTops[i], layout.plotWidth,
                       layout.laneHeights[i]),
                lanes.tracks[i], {.fitPitchToNotes = true});
  }
  for (size_t i = 0; i < lanes.tracks.size(); ++i) {
    SCOPED_TRACE(i);
    int differ = 0;
    for (int y = layout.laneTops[i]; y < layout.laneTops[i] + layout.laneHeights[i]; ++y)
      for (int x = layout.plotLeft; x < layout.plotLeft + layout.plotWidth; ++x)
        differ += image.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differ, 0);
  }
}

// However long the song, the picture holds no more than its pixels: the notes of half an hour are
// painted with the memory of a minute's.
TEST_F(RenderPictureTest, MemoryDoesNotGrowWithTheLength) {
  // Sixteen busy tracks at the fastest speed: some 150,000 notes in half an hour.
  ReadResult read = LoadCompositionFile(Example("c-major-song.vel"));
  ASSERT_TRUE(read.ok);
  Composition busy = read.composition;
  busy.speed = kFastestSpeed;
  busy.tracks.clear();
  for (int channel = 0; channel < 16; ++channel) {
    busy.tracks.push_back(read.composition.tracks[static_cast<size_t>(channel) % 3]);
    busy.tracks.back().channel = channel;
  }
  HeadlessComposition song;
  song.Take(busy);
  const std::string path = (dir_ / "busy.png").string();
  auto peakHeap = [&](int minutes) {
    const size_t before = g_heapInUse;
    g_heapPeak = before;
    std::string problem;
    EXPECT_TRUE(RenderPicture(song, 1, minutes * 60'000 / kFastestSpeed, "busy", path, &problem))
        << problem;
    return g_heapPeak - before;
  };
  const size_t minute = peakHeap(1);
  const size_t halfHour = peakHeap(30);
  EXPECT_LT(halfHour, minute + 1'000'000) << minute << " bytes for a minute";
}

TEST_F(RenderPictureTest, APictureThatCannotBeWrittenIsReportedWithTheReason) {
  const std::string path = (dir_ / "missing" / "song.png").string();
  std::string problem;
  EXPECT_FALSE(RenderPicture(song_, 1, 40, "c-major-song.vel", path, &problem));
  EXPECT_EQ(problem, "Can't write " + path + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  // A write that fails inside the PNG encoder: past a file size limit, with the signal that would
  // end the process ignored.
  const std::string limited = (dir_ / "limited.png").string();
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limit = before;
  limit.rlim_cur = 4096;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool written = RenderPicture(song_, 1, ticks_, "c-major-song.vel", limited, &problem);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(problem, "Can't write " + limited + ": File too large");
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace velk

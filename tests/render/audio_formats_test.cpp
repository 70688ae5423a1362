// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files in every format velk-render writes, read back with libsndfile: the song up to its
// end plus the release, in stereo, at the format's rate, sounding as the WAV does.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/MessageService.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/velk-render/RenderToFile.h"

namespace velk {
namespace {

struct AudioRead {
  SF_INFO info{};
  int peak = 0;
};

AudioRead ReadAudio(const std::string& path) {
  AudioRead read;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &read.info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file) return read;
  std::vector<int16_t> audio(2 * 4096);
  for (sf_count_t n; (n = sf_readf_short(file, audio.data(), 4096)) > 0;)
    for (sf_count_t i = 0; i < n * read.info.channels; ++i)
      read.peak = std::max(read.peak, std::abs(int{audio[static_cast<size_t>(i)]}));
  sf_close(file);
  return read;
}

class AudioFormats : public render_testing::RenderFolder {
 protected:
  void SetUp() override {
    RenderFolder::SetUp();
    // One note far longer than the song: it sounds until the song's end, one second in.
    song = Save("note.vel", render_testing::Song(kSpeed, {{0, "5C65536"}}));
  }
  bool Render(const std::string& output, uint64_t maxWavBytes = kMaxWavBytes, double seconds = 1) {
    RenderRequest request;
    request.input = song;
    request.output = output;
    request.seed = 1;
    request.seconds = seconds;
    request.maxWavBytes = maxWavBytes;
    return RenderToFile(request);
  }

  // Every format into a folder where writing fails after a few kilobytes: the render fails with
  // the system's reason, and nothing is left. Lossy encoders hold audio back and write it late,
  // some of it only at the close, so a failure there counts as much as one in the middle.
  void ExpectEveryFormatFailsIn(const std::string& folder, int error) {
    for (const char* name : {"song.wav", "song.flac", "song.ogg", "song.opus", "song.mp3"}) {
      SCOPED_TRACE(name);
      const std::string path = folder + "/" + name;
      MessageRecorder messages;
      // 20 seconds of a sounding note: far more than the room there is in any format.
      EXPECT_FALSE(Render(path, kMaxWavBytes, 20));
      EXPECT_EQ(messages.texts(),
                std::vector<std::string>{"Can't write " + path + ": " + std::strerror(error)});
      EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
  }

  static constexpr int32_t kSpeed = 166;
  static constexpr int64_t kEndTick = 1000 / kSpeed;
  std::string song;
};

TEST_F(AudioFormats, EachFormatHoldsTheSongAndItsRelease) {
  ASSERT_TRUE(Render(Path("reference.wav")));
  const AudioRead reference = ReadAudio(Path("reference.wav"));
  ASSERT_GT(reference.peak, 1000);

  struct Case {
    const char* name;
    int format;  // major format and encoding read back
    int rate;
    sf_count_t tolerance;  // frames: lossy codecs may pad to their frame size
    uint64_t maxWavBytes = kMaxWavBytes;
  } cases[] = {
      {"song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0},
      // A song longer than a WAV can describe is RF64 (the bound lowered to fit a test).
      {"long.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 0, 100'000},
      {"song.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 0},
      {"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2048},
      {"song.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2048},
      {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2048},
  };
  std::set<std::string> written = {"note.vel", "reference.wav"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecorder messages;
    ASSERT_TRUE(Render(Path(c.name), c.maxWavBytes)) << ::testing::PrintToString(messages.texts());
    written.insert(c.name);
    const AudioRead read = ReadAudio(Path(c.name));
    EXPECT_EQ(read.info.format, c.format);
    EXPECT_EQ(read.info.channels, 2);
    EXPECT_EQ(read.info.samplerate, c.rate);
    const auto expected = static_cast<sf_count_t>((kEndTick * kSpeed + 2000) * int64_t{c.rate} / 1000);
    EXPECT_NEAR(static_cast<double>(read.info.frames), static_cast<double>(expected),
                static_cast<double>(c.tolerance));
    // As loud as the WAV: no silence, no noise from the encoder.
    EXPECT_GT(read.peak, reference.peak * 4 / 5);
    EXPECT_LT(read.peak, reference.peak * 5 / 4);
  }
  EXPECT_EQ(Names(), written);
}

TEST_F(AudioFormats, AFullFileSystemFailsEveryFormatWithItsReason) {
  const std::string small = Path("small");
  ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  ExpectEveryFormatFailsIn(small, ENOSPC);
  EXPECT_EQ(::umount2(small.c_str(), MNT_DETACH), 0);
}

TEST_F(AudioFormats, AFileSizeLimitFailsEveryFormatWithItsReason) {
  // Past the limit a write fails with EFBIG, once the signal that would end the process is
  // ignored: a write failure any user can make.
  const std::string limited = Path("limited");
  ASSERT_EQ(::mkdir(limited.c_str(), 0755), 0);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limit = before;
  limit.rlim_cur = 16 * 1024;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  ExpectEveryFormatFailsIn(limited, EFBIG);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
}

}  // namespace
}  // namespace velk

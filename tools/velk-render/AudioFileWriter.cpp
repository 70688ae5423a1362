// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/AudioFileWriter.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "files/ReplaceFile.h"
#include "midi/FluidSynthDevice.h"

namespace velk {
namespace {

constexpr int kChunkMs = 100;
// Messages reach the synthesizer this far ahead of their time, as the player hands them over.
constexpr double kLeadMs = 1000;
// Room for a WAV file's header and chunks besides the audio.
constexpr uint64_t kWavHeaderBytes = 1024;
constexpr int kBytesPerFrame = 4;  // 16-bit stereo

// libsndfile's file operations on an Output (see AudioFileWriter::Output).
template <typename Output>
struct OutputIo {
  static Output& Of(void* user) { return *static_cast<Output*>(user); }

  static sf_count_t Length(void* user) {
    struct stat st {};
    return ::fstat(Of(user).fd, &st) == 0 ? st.st_size : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    return ::lseek(Of(user).fd, offset, whence);
  }
  static sf_count_t Tell(void* user) { return ::lseek(Of(user).fd, 0, SEEK_CUR); }
  static sf_count_t Read(void* to, sf_count_t count, void* user) {
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(Of(user).fd, static_cast<char*>(to) + done,
                               static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    return done;
  }
  // The system's reason of the first failed write is kept; after it nothing more is written:
  // the file is lost anyway.
  static sf_count_t Write(const void* from, sf_count_t count, void* user) {
    Output& output = Of(user);
    if (output.error) return 0;
    if (!WriteAllBytes(output.fd, static_cast<const uint8_t*>(from), static_cast<size_t>(count))) {
      output.error = errno;
      return 0;
    }
    return count;
  }
};

}  // namespace

AudioFileWriter::AudioFileWriter(const AudioFormat& format, FluidSynthDevice& synth, int fd,
                                 std::string path, std::function<void(double)> progress,
                                 uint64_t maxWavBytes)
    : format_(format),
      synth_(synth),
      output_{fd, 0},
      path_(std::move(path)),
      progress_(std::move(progress)),
      maxWavBytes_(maxWavBytes),
      audio_(static_cast<size_t>(2 * format.sampleRate * kChunkMs / 1000)),
      floats_(audio_.size()) {}

AudioFileWriter::~AudioFileWriter() {
  if (file_) sf_close(file_);
}

double AudioFileWriter::FramesUntil(int64_t end) const {
  const double ms = static_cast<double>(end) * msPerTick_ + kReleaseSeconds * 1000;
  return std::floor(ms * format_.sampleRate / 1000.0);
}

bool AudioFileWriter::Begin(int32_t speed, int64_t limit, const std::vector<TimedMessage>& programs) {
  msPerTick_ = speed;
  expectedFrames_ = std::max(1.0, FramesUntil(limit));
  SF_INFO info{};
  info.samplerate = format_.sampleRate;
  info.channels = 2;
  info.format = format_.sndfileFormat;
  // The song's length is known up front only as its limit, which bounds it: past what a WAV's
  // sizes can describe, the file is RF64 from the start.
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
      expectedFrames_ * kBytesPerFrame + kWavHeaderBytes > static_cast<double>(maxWavBytes_))
    info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
  if (!sf_format_check(&info)) {
    problem_ = std::string("This system's libsndfile cannot write ") + format_.name + " files (" +
               format_.extension + ").";
    return false;
  }
  using Io = OutputIo<Output>;
  SF_VIRTUAL_IO io{Io::Length, Io::Seek, Io::Read, Io::Write, Io::Tell};
  file_ = sf_open_virtual(&io, SFM_WRITE, &info, &output_);
  if (!file_ || output_.error) {
    problem_ = CantWrite(sf_strerror(file_));
    return false;
  }
  for (const TimedMessage& m : programs) synth_.SendNow(m.status, m.data1, m.data2);
  return true;
}

std::string AudioFileWriter::CantWrite(const std::string& libraryReason) const {
  return "Can't write " + path_ + ": " +
         (output_.error ? std::string(std::strerror(output_.error)) : libraryReason);
}

void AudioFileWriter::Schedule(const TimedMessage& m) {
  synth_.Schedule(static_cast<double>(m.tick) * msPerTick_, m.status, m.data1, m.data2);
}

int64_t AudioFileWriter::Write(int frames) {
  if ((format_.sndfileFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG)
    return sf_writef_short(file_, audio_.data(), frames);
  // libsndfile 1.2's MP3 encoder copies only half of each block of 16-bit stereo samples it is
  // given and encodes noise for the rest; its float path is whole.
  for (size_t i = 0; i < static_cast<size_t>(2 * frames); ++i)
    floats_[i] = static_cast<float>(audio_[i]) / 32768.0f;
  return sf_writef_float(file_, floats_.data(), frames);
}

bool AudioFileWriter::RenderFrames(int64_t frames) {
  const int64_t chunk = static_cast<int64_t>(audio_.size() / 2);
  for (int64_t left = frames; left > 0;) {
    const int n = static_cast<int>(std::min(left, chunk));
    synth_.RenderS16(audio_.data(), n);
    if (Write(n) != n || output_.error) {
      problem_ = CantWrite(sf_strerror(file_));
      return false;
    }
    done_ += n;
    left -= n;
    if (progress_) progress_(std::min(1.0, static_cast<double>(done_) / expectedFrames_));
  }
  return true;
}

bool AudioFileWriter::Note(const TimedMessage& message) {
  // The next chunk is rendered once every message due before its end plus the lead is in.
  const int64_t chunk = static_cast<int64_t>(audio_.size() / 2);
  const double atMs = static_cast<double>(message.tick) * msPerTick_;
  while ((static_cast<double>(done_ + chunk) * 1000.0 / format_.sampleRate) + kLeadMs <= atMs)
    if (!RenderFrames(chunk)) return false;
  Schedule(message);
  return true;
}

bool AudioFileWriter::End(int64_t endTick, const std::vector<TimedMessage>& closing) {
  for (const TimedMessage& m : closing) Schedule(m);
  const int64_t total = static_cast<int64_t>(FramesUntil(endTick));
  if (!RenderFrames(total - done_)) return false;
  // The encoders write what they still hold at the close.
  const int error = sf_close(file_);
  file_ = nullptr;
  if (error || output_.error) {
    problem_ = CantWrite(sf_error_number(error));
    return false;
  }
  if (progress_) progress_(1.0);
  return true;
}

}  // namespace velk

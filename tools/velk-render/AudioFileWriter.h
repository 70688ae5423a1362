// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A song through the built-in synthesizer, offline, into an audio file as the song is made:
// each message is handed to the synthesizer a second ahead of its time, as the player would, and
// the audio before that is rendered and written, so that only about a second of messages is ever
// held. The file holds the song and kReleaseSeconds for the last notes to ring out.
//
// Thread: one thread, the renderer's.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/velk-render/OutputFormats.h"
#include "tools/velk-render/SongSink.h"

typedef struct sf_private_tag SNDFILE;

namespace velk {

class FluidSynthDevice;

inline constexpr double kReleaseSeconds = 2.0;
// What a WAV file's 32-bit sizes can describe; a longer song is written as RF64.
inline constexpr uint64_t kMaxWavBytes = 0xFFFFFFFFu;

class AudioFileWriter : public SongSink {
 public:
  // Writes format to fd, a new, empty, seekable file, with synth (opened at the format's sample
  // rate); path names it in messages. progress (0..1) is told now and then when set.
  AudioFileWriter(const AudioFormat& format, FluidSynthDevice& synth, int fd, std::string path,
                  std::function<void(double)> progress, uint64_t maxWavBytes = kMaxWavBytes);
  ~AudioFileWriter() override;
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  bool Begin(int32_t speed, int64_t limit, const std::vector<TimedMessage>& programs) override;
  bool Note(const TimedMessage& message) override;
  bool End(int64_t endTick, const std::vector<TimedMessage>& closing) override;

  // Why the file could not be written.
  const std::string& problem() const { return problem_; }

 private:
  // Frames of a song that ends at tick end, its release included.
  double FramesUntil(int64_t end) const;
  bool RenderFrames(int64_t frames);
  // Writes the first frames of audio_; returns how many were written.
  int64_t Write(int frames);
  void Schedule(const TimedMessage& m);
  // "Can't write PATH: reason", the reason the system gave when there was one.
  std::string CantWrite(const std::string& libraryReason) const;

  // What libsndfile writes through: the output file, with the first error the system reported.
  // The encoders do not all pass a failed write on (MP3 drops it, Ogg loses its errno), so it is
  // kept here.
  struct Output {
    int fd = -1;
    int error = 0;
  };

  const AudioFormat& format_;
  FluidSynthDevice& synth_;
  Output output_;
  std::string path_;
  std::function<void(double)> progress_;
  uint64_t maxWavBytes_;
  SNDFILE* file_ = nullptr;
  double msPerTick_ = 0;
  double expectedFrames_ = 1;  // for the progress: the frames of a song that reaches its limit
  int64_t done_ = 0;           // frames written
  std::vector<int16_t> audio_;
  std::vector<float> floats_;  // audio_ for encoders that take floats
  std::string problem_;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/RenderToFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/MessageService.h"
#include "files/OutputFile.h"
#include "files/ReplaceFile.h"
#include "midi/FluidSynthDevice.h"
#include "tools/velk-render/HeadlessComposition.h"

namespace velk {
namespace {

bool Refuse(const std::string& text) {
  ShowMessage(text);
  return false;
}

// The last tick a length in seconds can name, far beyond any song: keeps tick arithmetic in range.
constexpr double kMaxLimit = 1e15;

int64_t LimitTicks(const RenderRequest& request, int32_t speed) {
  if (request.ticks) return *request.ticks;
  return static_cast<int64_t>(std::min(request.seconds * 1000 / speed, kMaxLimit));
}

// A soundfont named on purpose that is missing is the user's slip, better told as such than as
// a soundfont that failed to load.
bool SoundfontNamedButMissing(std::string* path) {
  const char* named = std::getenv("VELK_SOUNDFONT");
  struct stat st {};
  if (!named || !*named || ::stat(named, &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
    return false;
  *path = named;
  return true;
}

// Passes the song on to a sink that does not tell its progress itself, telling it from the
// times of the messages that go by.
class ProgressSink : public SongSink {
 public:
  ProgressSink(SongSink& sink, const std::function<void(double, double)>& progress)
      : sink_(sink), progress_(progress) {}

  bool Begin(int32_t speed, int64_t limit, const std::vector<TimedMessage>& programs) override {
    msPerTick_ = speed;
    limit_ = limit;
    // About a thousand steps: a call per message would cost more than the message.
    step_ = std::max<int64_t>(1, limit / 1000);
    return sink_.Begin(speed, limit, programs);
  }
  bool Note(const TimedMessage& message) override {
    if (message.tick >= next_) {
      progress_(Seconds(message.tick), Seconds(limit_));
      next_ = message.tick + step_;
    }
    return sink_.Note(message);
  }
  bool End(int64_t endTick, const std::vector<TimedMessage>& closing) override {
    if (!sink_.End(endTick, closing)) return false;
    progress_(Seconds(limit_), Seconds(limit_));
    return true;
  }

 private:
  double Seconds(int64_t tick) const { return static_cast<double>(tick) * msPerTick_ / 1000; }

  SongSink& sink_;
  const std::function<void(double, double)>& progress_;
  double msPerTick_ = 0;
  int64_t limit_ = 0, step_ = 1, next_ = 0;
};

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether writing both names would write one file: the same file, or one not made yet that
// both name in the same folder, however the folder is named.
bool SameTarget(const std::string& a, const std::string& b) {
  if (IsSameFile(a, b)) return true;
  const std::string first = ResolveLink(a), second = ResolveLink(b);
  return NameOf(first) == NameOf(second) && IsSameFile(FolderOf(first), FolderOf(second));
}

}  // namespace

bool RenderToFile(const RenderRequest& request) {
  const AudioFormat* audio = AudioFormatFor(request.output);
  if (!audio && !IsMidiPath(request.output))
    return Refuse("Can't write " + request.output + ": not a file type velk-render writes.");
  if (IsSameFile(request.input, request.output))
    return Refuse("Can't write " + request.output + ": it is the composition being rendered.");
  if (!request.picture.empty()) {
    if (IsSameFile(request.input, request.picture))
      return Refuse("Can't write " + request.picture + ": it is the composition being rendered.");
    if (SameTarget(request.output, request.picture))
      return Refuse("Can't write " + request.picture + ": it is also the output, " +
                    request.output + ".");
  }

  HeadlessComposition song;
  if (!song.Load(request.input)) return false;
  const int64_t limit = LimitTicks(request, song.speed());
  // The length asked for, in seconds of music (the song may end sooner).
  const double seconds = static_cast<double>(limit) * song.speed() / 1000;
  if (seconds > kMaxRenderSeconds && !request.anyLength) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "The length asked for, %.0f seconds of music, is more than the %.0f (24 hours) "
                  "velk-render renders unless --long is given.",
                  std::ceil(seconds), kMaxRenderSeconds);
    return Refuse(text);
  }
  if (request.tellSeed) ShowMessage("seed " + std::to_string(request.seed));

  std::unique_ptr<FluidSynthDevice> synth;
  if (audio) {
    std::string soundfont, problem;
    if (SoundfontNamedButMissing(&soundfont))
      return Refuse("The soundfont " + soundfont + " named by VELK_SOUNDFONT does not exist");
    synth = FluidSynthDevice::OpenOffline(&problem, audio->sampleRate);
    if (!synth) return Refuse(problem);
  }

  OutputFile file;
  std::string problem;
  if (!file.Create(request.output, &problem)) return Refuse(problem);
  bool done = false;
  if (audio) {
    std::function<void(double)> progress;
    if (request.progress)
      progress = [&request, seconds](double fraction) { request.progress(fraction * seconds, seconds); };
    AudioFileWriter writer(*audio, *synth, file.fd(), request.output, progress, request.maxWavBytes);
    done = song.Render(request.seed, limit, writer);
    problem = writer.problem();
  } else {
    MidiFileWriter writer(file.fd(), request.output, request.maxMidiTrackBytes);
    if (request.progress) {
      ProgressSink told(writer, request.progress);
      done = song.Render(request.seed, limit, told);
    } else {
      done = song.Render(request.seed, limit, writer);
    }
    problem = writer.problem();
  }
  if (done && !request.picture.empty())
    done = request.drawPicture && request.drawPicture(song, request.seed, limit, &problem);
  if (!done || !file.Commit(&problem)) {
    file.Discard();
    return Refuse(problem);
  }
  return true;
}

}  // namespace velk

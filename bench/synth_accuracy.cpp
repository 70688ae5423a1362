// SPDX-License-Identifier: GPL-3.0-or-later
// velk_synth_accuracy [seconds]: the built-in synthesizer's own timing, offline. Short drum
// strokes are scheduled at the millisecond times playback gives them (a tick of 37 ms, a stroke
// every 7 ticks) and rendered on the synthesizer's sample clock in driver-sized periods; each
// stroke's onset is found in the audio and compared with its due frame plus the instrument's
// attack.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "midi/FluidSynthDevice.h"
#include "midi/MidiBytes.h"

using namespace velk;

namespace {

constexpr int kDrumChannel = 9;
constexpr int kSideStick = 37;
constexpr int kLoud = 300;       // clearly the stroke, far above the dither
constexpr int kQuietFrames = 400;  // an onset follows this much quiet

std::vector<int16_t> Render(FluidSynthDevice& synth, int frames, int period) {
  std::vector<int16_t> audio(static_cast<size_t>(frames) * 2);
  for (int done = 0; done < frames; done += period)
    synth.RenderS16(audio.data() + 2 * done, std::min(period, frames - done));
  return audio;
}

// The first loud frame at or after frame that follows a stretch of quiet ones.
int OnsetFrom(const std::vector<int16_t>& audio, size_t frame) {
  int quiet = kQuietFrames;
  for (size_t f = frame; 2 * f + 1 < audio.size(); ++f) {
    const bool loud = std::abs(audio[2 * f]) > kLoud || std::abs(audio[2 * f + 1]) > kLoud;
    if (loud && quiet >= kQuietFrames) return static_cast<int>(f);
    quiet = loud ? 0 : quiet + 1;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const int rate = FluidSynthDevice::kSampleRate;
  std::string problem;
  auto reference = FluidSynthDevice::OpenOffline(&problem);
  if (!reference) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  reference->SendNow(StatusOf(kNoteOn, kDrumChannel), kSideStick, 127);
  const int attack = OnsetFrom(Render(*reference, rate / 2, 64), 0);

  for (int period : {64, 100, 512, 1024}) {
    auto synth = FluidSynthDevice::OpenOffline(&problem);
    std::vector<int> due;
    for (int tick = 7; tick * 37 < (seconds - 1) * 1000; tick += 7) {
      const double ms = tick * 37.0;
      synth->Schedule(ms, StatusOf(kNoteOn, kDrumChannel), kSideStick, 127);
      synth->Schedule(ms + 37, StatusOf(kNoteOff, kDrumChannel), kSideStick, 0);
      due.push_back(static_cast<int>(std::lround(ms * rate / 1000)));
    }
    const std::vector<int16_t> audio = Render(*synth, static_cast<int>(seconds * rate), period);
    std::vector<int> errors;
    for (int d : due) {
      // Strokes are 259 ms apart and die away in less: look from well after the previous one.
      const int onset = OnsetFrom(audio, static_cast<size_t>(std::max(0, d - 1000)));
      errors.push_back(onset - attack - d);
    }
    if (getenv("VELK_SHOW_ERRORS"))
      for (size_t k = 0; k < errors.size(); ++k) std::printf("%d:%d ", due[k], errors[k]);
    int worst = 0;
    for (int e : errors) worst = std::max(worst, std::abs(e));
    const SynthQueueStats queue = synth->queueStats();
    std::printf("period %4d frames: %zu onsets, error %d..%d frames, worst %d (block %d), "
                "drift %d frames; queue peak %llu, dropped %llu\n",
                period, errors.size(), *std::min_element(errors.begin(), errors.end()),
                *std::max_element(errors.begin(), errors.end()), worst,
                FluidSynthDevice::kBlockFrames, errors.back() - errors.front(),
                static_cast<unsigned long long>(queue.peakHeld),
                static_cast<unsigned long long>(queue.dropped));
  }
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/FluidSynthDevice.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "midi/JackServer.h"
#include "midi/AlsaSequencer.h"
#include "midi/MidiBytes.h"

namespace velk {
namespace {

constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr int kMaxChannels = 16;

// FluidSynth reports on standard error by default; VELK says what matters in its own words, so
// its chatter is kept quiet once per process.
void QuietFluidSynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    QuietAlsaErrors();
  });
}

int AudioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
  return static_cast<FluidSynthDevice*>(data)->RenderFloat(len, nfx, fx, nout, out);
}

}  // namespace

std::string SoundfontPath() {
  const char* env = std::getenv("VELK_SOUNDFONT");
  return env && *env ? env : kDefaultSoundfont;
}

bool FluidSynthDevice::Create(std::string* problem) {
  QuietFluidSynth();
  settings_ = new_fluid_settings();
  if (settings_) {
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    // FluidSynth's default gain is quiet for a few tracks; this leaves headroom for sixteen.
    fluid_settings_setnum(settings_, "synth.gain", kGain);
    // Only one thread at a time calls the synthesizer (the audio thread while one runs), so its
    // API need not lock, and the audio thread never waits on a lock inside it.
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    synth_ = new_fluid_synth(settings_);
  }
  if (!synth_) {
    *problem = "The built-in synthesizer could not be started.";
    return false;
  }
  const std::string soundfont = SoundfontPath();
  // The loader opens what it is given and waits for a FIFO's writer or a device's data forever.
  struct stat st {};
  if (::stat(soundfont.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *problem = "The soundfont " + soundfont +
               " is not a regular file; point VELK_SOUNDFONT at a General MIDI soundfont.";
    return false;
  }
  if (fluid_synth_sfload(synth_, soundfont.c_str(), 1) == FLUID_FAILED) {
    *problem = "The soundfont " + soundfont +
               " could not be loaded; install the package timgm6mb-soundfont or point "
               "VELK_SOUNDFONT at a General MIDI soundfont.";
    return false;
  }
  return true;
}

std::unique_ptr<FluidSynthDevice> FluidSynthDevice::OpenOffline(std::string* problem,
                                                                int sampleRate) {
  std::unique_ptr<FluidSynthDevice> device(new FluidSynthDevice(/*live=*/false));
  device->sampleRate_ = sampleRate;
  if (!device->Create(problem)) return nullptr;
  return device;
}

std::unique_ptr<FluidSynthDevice> FluidSynthDevice::OpenLive(std::string* problem,
                                                             bool* noAudio) {
  *noAudio = false;
  std::unique_ptr<FluidSynthDevice> device(new FluidSynthDevice(/*live=*/true));
  if (!device->Create(problem)) return nullptr;
  // FluidSynth does not fall back from one audio driver to another by itself.
  for (const char* driver : {"pulseaudio", "alsa", "jack"}) {
    std::unique_ptr<JackServerWatch> watch;
    if (std::string_view(driver) == "jack") {
      watch = JackServerWatch::Open("VELK synthesizer watch");
      if (!watch) continue;  // no server runs, and none is ever started
      // JACK runs the synthesizer at the server's rate, whatever it was made for: made again at
      // that rate, its notes keep their pitch and its clock its tempo.
      const int rate = watch->sampleRate();
      if (rate != device->sampleRate_) {
        device.reset(new FluidSynthDevice(/*live=*/true));
        device->sampleRate_ = rate;
        if (!device->Create(problem)) return nullptr;
      }
    }
    fluid_settings_setstr(device->settings_, "audio.driver", driver);
    fluid_settings_setint(device->settings_, "audio.jack.autoconnect", 1);
    // Named after the program in JACK's graph, not after the library.
    fluid_settings_setstr(device->settings_, "audio.jack.id", "VELK synthesizer");
    device->driver_ = new_fluid_audio_driver2(device->settings_, AudioCallback, device.get());
    if (device->driver_) {
      device->jackWatch_ = std::move(watch);
      return device;
    }
  }
  *noAudio = true;
  *problem = "No audio output could be opened (PulseAudio, ALSA and JACK were tried), so VELK "
             "plays silently.";
  return nullptr;
}

FluidSynthDevice::~FluidSynthDevice() {
  // The driver first: its thread renders with the synthesizer.
  DeleteDriver();
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

double FluidSynthDevice::NowMs() {
  const double ms = static_cast<double>(frames_.load(std::memory_order_acquire)) * 1000.0 / sampleRate_;
  return Lost() ? afterLoss_.NowMs(ms) : ms;
}

bool FluidSynthDevice::TakeProblem(int* /*error*/, std::string* message) {
  if (!Lost() || told_) return false;
  told_ = true;
  CloseLostAudio();
  *message = kJackServerLostMessage;
  return true;
}

bool FluidSynthDevice::ServerLost() {
  if (!Lost()) return false;
  CloseLostAudio();
  return true;
}

void FluidSynthDevice::DeleteDriver() {
  std::lock_guard<std::mutex> lock(closeMutex_);
  if (driver_) delete_fluid_audio_driver(driver_);
  driver_ = nullptr;
}

void FluidSynthDevice::CloseLostAudio() {
  DeleteDriver();
  jackWatch_->Close();
}

void FluidSynthDevice::Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) {
  // Without an audio thread nothing would ever make room in the queue.
  if (Lost()) return;
  const auto frame = static_cast<int64_t>(std::llround(atMs * sampleRate_ / 1000.0));
  std::lock_guard<std::mutex> lock(producerMutex_);
  queue_.Push(frame, SynthMessage{status, data1, data2});
}

void FluidSynthDevice::ScheduleNote(double atMs, uint8_t status, uint8_t data1, uint8_t velocity,
                                    int track) {
  if (Lost()) return;
  const auto frame = static_cast<int64_t>(std::llround(atMs * sampleRate_ / 1000.0));
  std::lock_guard<std::mutex> lock(producerMutex_);
  queue_.Push(frame, SynthMessage{status, data1, velocity, static_cast<int8_t>(track)});
}

void FluidSynthDevice::SendNow(uint8_t status, uint8_t data1, uint8_t data2) {
  // Through the queue, applied by the rendering thread at its next block, ahead of anything
  // scheduled; messages sent at once keep their order among themselves.
  if (Lost()) return;
  std::lock_guard<std::mutex> lock(producerMutex_);
  queue_.Push(SynthMessageQueue::kAtOnce, SynthMessage{status, data1, data2});
}

void FluidSynthDevice::CancelScheduled() {
  // Messages sent at once (program changes just before Play, the note-offs of Stop) still go.
  if (Lost()) return;
  std::lock_guard<std::mutex> lock(producerMutex_);
  queue_.Cancel();
}

int FluidSynthDevice::Program(int channel) const {
  int font = 0, bank = 0, program = 0;
  return fluid_synth_get_program(synth_, channel, &font, &bank, &program) == FLUID_OK ? program : -1;
}

void FluidSynthDevice::Apply(const SynthMessage& m) {
  const int channel = ChannelOf(m.status);
  switch (KindOf(m.status)) {
    case kNoteOn: {
      // A track's note sounds at the track's level now, not when it was handed over.
      const uint8_t velocity =
          m.track >= 0 && m.data2 > 0 ? TrackLevels::Velocity(levels_.Get(m.track), m.data2) : m.data2;
      if (velocity == 0)
        fluid_synth_noteoff(synth_, channel, m.data1);
      else
        fluid_synth_noteon(synth_, channel, m.data1, velocity);
      break;
    }
    case kNoteOff: fluid_synth_noteoff(synth_, channel, m.data1); break;
    case kControlChange: fluid_synth_cc(synth_, channel, m.data1, m.data2); break;
    case kProgramChange: fluid_synth_program_change(synth_, channel, m.data1); break;
    default: break;
  }
}

void FluidSynthDevice::ApplyDue(int64_t frame) {
  // A message applied before a block sounds from the block's first frame on: rounding to the
  // nearest boundary keeps every message within half a block of its time.
  queue_.ApplyDue(frame + kBlockFrames / 2, [this](const SynthMessage& m) { Apply(m); });
}

int FluidSynthDevice::NextSlice(int remaining) {
  // FluidSynth renders whole blocks and serves partial requests from the last one, so messages
  // go in only where one of its blocks begins.
  const int64_t frame = frames_.load(std::memory_order_relaxed);
  const int intoBlock = static_cast<int>(frame % kBlockFrames);
  if (intoBlock == 0) ApplyDue(frame);
  return std::min(kBlockFrames - intoBlock, remaining);
}

void FluidSynthDevice::RenderS16(int16_t* stereo, int frames) {
  for (int done = 0; done < frames;) {
    const int n = NextSlice(frames - done);
    fluid_synth_write_s16(synth_, n, stereo + 2 * done, 0, 2, stereo + 2 * done, 1, 2);
    frames_.fetch_add(n, std::memory_order_release);
    done += n;
  }
}

double FluidSynthDevice::PeriodMs() {
  // The clock moves by whole requests; until the first one, the driver's configured period.
  int frames = periodFrames_.load(std::memory_order_relaxed);
  if (frames == 0 && settings_) fluid_settings_getint(settings_, "audio.period-size", &frames);
  return frames * 1000.0 / sampleRate_;
}

int FluidSynthDevice::RenderFloat(int len, int nfx, float* fx[], int nout, float* out[]) {
  if (nout > kMaxChannels || nfx > kMaxChannels) return FLUID_FAILED;
  if (len > periodFrames_.load(std::memory_order_relaxed))
    periodFrames_.store(len, std::memory_order_relaxed);
  float* outs[kMaxChannels];
  float* fxs[kMaxChannels];
  for (int done = 0; done < len;) {
    const int n = NextSlice(len - done);
    for (int i = 0; i < nout; ++i) outs[i] = out[i] + done;
    int fxCount = nfx;
    if (nfx == 0 && nout >= 2) {
      // No effect buffers from the driver: reverb and chorus go into the dry output.
      fxs[0] = fxs[2] = outs[0];
      fxs[1] = fxs[3] = outs[1];
      fxCount = 4;
    } else {
      for (int i = 0; i < nfx; ++i) fxs[i] = fx[i] + done;
    }
    if (fluid_synth_process(synth_, n, fxCount, fxs, nout, outs) != FLUID_OK) return FLUID_FAILED;
    frames_.fetch_add(n, std::memory_order_release);
    done += n;
  }
  return FLUID_OK;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built-in synthesizer: FluidSynth with a General MIDI soundfont. Scheduled events wait in
// our own queue on the synthesizer's sample clock and are applied between its 64-frame blocks,
// at the block boundary nearest their time: a note starts within half a block of its timestamp
// whatever the audio driver's period. (FluidSynth's own sequencer counts whole milliseconds and
// applies events a block late: up to 167 frames late when measured.)
//
// Live: an audio driver renders in its own thread and drives the clock. Offline: nothing runs by
// itself and the owner renders with RenderS16, which advances the clock by what it renders.
//
// Threads: live, Schedule, SendNow and CancelScheduled may be called from any thread while the
// audio thread renders. They hand messages over through SynthMessageQueue, taking turns under
// producerMutex_; the audio thread takes no lock, waits for nothing and allocates nothing, and is
// the only thread that calls the synthesizer (whose own API lock is therefore turned off).
// Offline, every call comes from the owner's thread.
//
// On JACK, a client of its own watches the server: when it goes away the device plays nothing, its
// clock runs on in real time, the loss is told once, and its dead clients are closed.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "midi/JackServer.h"
#include "midi/MidiDevice.h"
#include "midi/SynthMessageQueue.h"
#include "midi/TrackLevels.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace velk {

// VELK_SOUNDFONT when set, else the Debian General MIDI soundfont.
std::string SoundfontPath();

class FluidSynthDevice : public MidiDevice {
 public:
  static constexpr int kSampleRate = 44100;  // live, and offline unless asked otherwise
  // The block in which FluidSynth applies events.
  static constexpr int kBlockFrames = 64;
  static constexpr double kGain = 0.4;

  // Opens the synthesizer with an audio driver (PulseAudio, ALSA, then JACK). On failure returns
  // nullptr and says why in *problem; *noAudio tells that only the audio output was missing.
  static std::unique_ptr<FluidSynthDevice> OpenLive(std::string* problem, bool* noAudio);
  // Opens the synthesizer without audio output, for rendering to a file at sampleRate (some
  // file formats take only certain rates).
  static std::unique_ptr<FluidSynthDevice> OpenOffline(std::string* problem,
                                                       int sampleRate = kSampleRate);
  ~FluidSynthDevice() override;

  double NowMs() override;
  void Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override;
  void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override;
  void CancelScheduled() override;
  // Live, notes are queued on the sample clock and their velocities set from the track levels
  // as the audio thread plays them.
  double QueueAheadMs() override { return live_ ? kQueueAheadMs : 0; }
  bool PlaysLevels() const override { return true; }
  void ScheduleNote(double atMs, uint8_t status, uint8_t data1, uint8_t velocity,
                    int track) override;
  void SetLevel(int track, int level) override { levels_.Set(track, level); }
  // The longest the audio driver has asked for at once: its period.
  double PeriodMs() override;
  // The JACK server's loss, once.
  bool TakeProblem(int* error, std::string* message) override;
  bool ServerLost() override;

  // The program a channel plays now; offline only (it asks the synthesizer).
  int Program(int channel) const;
  // How full the queue to the audio thread has been, and what it refused.
  SynthQueueStats queueStats() const { return queue_.stats(); }

  // Offline only: renders frames of interleaved 16-bit stereo, playing what falls due.
  void RenderS16(int16_t* stereo, int frames);
  // The audio driver's callback: renders len frames into its (zeroed) buffers.
  int RenderFloat(int len, int nfx, float* fx[], int nout, float* out[]);

  // Frames a second the synthesizer renders, as its audio output runs it.
  int sampleRate() const { return sampleRate_; }

 private:
  explicit FluidSynthDevice(bool live) : live_(live), queue_(/*ownerRenders=*/!live) {}
  bool Create(std::string* problem);
  // Audio thread: applies the messages that fall due before the middle of the block starting at
  // frame.
  void ApplyDue(int64_t frame);
  void Apply(const SynthMessage& m);
  // Applies what is due at a block boundary; returns how many frames to render next.
  int NextSlice(int remaining);
  bool Lost() const { return jackWatch_ && jackWatch_->lost(); }
  // Once, whichever comes first: the device's end or the loss of its server.
  void DeleteDriver();
  // After a loss: closes the audio driver and the watch, whose clients are dead.
  void CloseLostAudio();

  const bool live_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
  int sampleRate_ = kSampleRate;
  std::atomic<int64_t> frames_{0};  // the sample clock: frames rendered so far
  std::atomic<int> periodFrames_{0};  // the audio thread's longest request
  std::mutex producerMutex_;        // one producer at a time; never taken by the audio thread
  SynthMessageQueue queue_;
  TrackLevels levels_;  // read by the audio thread as it applies a note-on
  // Set once while opening, with the JACK driver; the pointer stays until the device goes.
  std::unique_ptr<JackServerWatch> jackWatch_;
  ClockAfterLoss afterLoss_;
  std::mutex closeMutex_;  // guards driver_ once the device is open
  bool told_ = false;
};

}  // namespace velk

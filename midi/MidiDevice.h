// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One opened MIDI output. The player thread hands it events ahead of time with a timestamp on
// the device's own clock, so that the device, not a waking thread, decides when they sound.
//
// Thread: a device is used by one thread at a time (the player thread while playing, the caller
// of the output library otherwise); the library's lock orders the hand-overs.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "midi/Clock.h"

namespace velk {

class MidiDevice {
 public:
  virtual ~MidiDevice() = default;
  // Milliseconds on the device's clock; it runs in real time while the device is open.
  virtual double NowMs() = 0;
  // Plays a short message at atMs on that clock, at once if that time has passed.
  virtual void Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) = 0;
  virtual void SendNow(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // Forgets every scheduled message that has not been played yet.
  virtual void CancelScheduled() = 0;
  // A device that opens in the background tells here, once, that it could not open.
  virtual bool TakeProblem(int* /*error*/, std::string* /*message*/) { return false; }
  // How far the device's clock moves at once (an audio period): a message must be handed over
  // at least that long before it is due. 0 for a clock that moves smoothly.
  virtual double PeriodMs() { return 0; }
  // How far ahead of their time the device takes messages: one that queues them with timestamps
  // and plays them from its own audio thread takes them early (kQueueAheadMs), so that a player
  // held up by a loaded machine still hands them over in time; 0: the library's look-ahead.
  virtual double QueueAheadMs() { return 0; }
  // Whether the device sets each note-on's velocity from its track's level as it plays it
  // (ScheduleNote, SetLevel); otherwise the library applies the level as it hands the note over.
  virtual bool PlaysLevels() const { return false; }
  // A note-on of track at its raw velocity, to sound at the track's level when it is played.
  virtual void ScheduleNote(double atMs, uint8_t status, uint8_t data1, uint8_t velocity,
                            int /*track*/) {
    Schedule(atMs, status, data1, velocity);
  }
  // The level (percent, or TrackLevels::kMuted) the track's note-ons sound at from now on.
  virtual void SetLevel(int /*track*/, int /*level*/) {}
  // Whether the device is an external MIDI output, which a MIDI clock can be sent to.
  virtual bool TakesClock() const { return false; }
  // What the device plays on when that is no longer what was chosen (a destination that went
  // away), as the status bar names it; "" while it plays as chosen.
  virtual std::string PlaysOn() { return {}; }
  // Whether the server the device plays on went away: it plays nothing more, and only a device
  // opened again can sound. The first call that finds it gone closes what is left of the
  // device's connection. Never from an audio thread.
  virtual bool ServerLost() { return false; }
};

// How far ahead a device that queues messages and plays them itself takes them: three times the
// longest stall of the player thread seen on a loaded two-core machine (43 ms), short enough that
// a tempo change (which applies after what was handed over) is heard within about 0.2 s.
inline constexpr double kQueueAheadMs = 150;

// Milliseconds of the process's steady clock: the clock of the devices that have none of their
// own.
double SteadyNowMs();

// The clock of a device whose server went away: from the first reading after the loss it runs on
// in real time from where the device's own clock stopped, so that the music goes on silently with
// the right time. Any thread.
class ClockAfterLoss {
 public:
  explicit ClockAfterLoss(Clock& clock = SteadyClock()) : clock_(clock) {}
  // stoppedMs: the device's own clock, which no longer moves.
  double NowMs(double stoppedMs);

 private:
  Clock& clock_;
  std::mutex mutex_;
  bool started_ = false;
  double stoppedMs_ = 0, steadyMs_ = 0;
};

// Plays nothing, on the library's clock: what playback falls back to without audio output, so
// that timing and done messages stay as with sound.
class SilentDevice : public MidiDevice {
 public:
  explicit SilentDevice(Clock& clock) : clock_(clock) {}
  double NowMs() override { return clock_.NowMs(); }
  void Schedule(double, uint8_t, uint8_t, uint8_t) override {}
  void SendNow(uint8_t, uint8_t, uint8_t) override {}
  void CancelScheduled() override {}

 private:
  Clock& clock_;
};

}  // namespace velk

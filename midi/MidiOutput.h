// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI output library: opens a device, plays two event buffers alternately on its player
// thread, and sends single messages. MidiOutput is its interface for the transport;
// MidiOutputLibrary is the implementation behind it.
//
// Threads: one controlling thread (the window's, or a headless program's main thread) opens,
// plays, stops and closes; the player thread runs inside the library from Play to Stop, reports a
// played buffer through the notify target and hands events over, both without the library's lock,
// so that the transport refills and updates there. SendEvent, speed changes, Sounding, the tap and
// the stats may come from any thread: every call takes the library's lock, which the player thread
// never holds while it waits. Every wait of the library's goes through its clock.
// A buffer belongs to the library from MarkFilled until its done notification, and to the
// caller from then until it marks it filled again.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "midi/Clock.h"
#include "midi/MidiBytes.h"
#include "midi/MidiDevice.h"
#include "midi/MidiEvent.h"
#include "midi/MidiTap.h"
#include "midi/TrackLevels.h"

namespace velk {

// One of the two attached event buffers.
enum class MidiBuffer : int { kFirst = 0, kSecond = 1 };
// Called on the player thread, without the library's lock, when the library is done playing
// buffer: from then on the caller may refill it.
using MidiNotify = std::function<void(MidiBuffer done)>;
// Called on the player thread, without the library's lock, just before the event at index of
// buffer (0 or 1) is handed to the device: the last moment to bring it up to date. Returns the
// track of a note-on whose velocity is left raw, to sound at the track's level (SetTrackLevel) as
// it is played, or -1 for an event to go as it is.
using MidiHandOver = std::function<int(int buffer, int index, MidiEvent& event)>;
// Called on the player thread, without the library's lock, each time it wakes while playing (at
// least every kMaxSleepMs): where the caller brings the track levels up to date.
using MidiRefresh = std::function<void()>;

inline constexpr int kMidiMapper = -1;  // the built-in synthesizer

enum MidiError : int {
  kMidiOk = 0,
  kMidiNoAudioOutput = 1,  // playing silently
  kMidiDeviceProblem = 2,  // the device could not be opened; playing silently
  kMidiNoSuchDevice = 3,
  kMidiNotOpen = 4,
  kMidiDeviceGone = 5,  // what the device played to went away; it plays on (DeviceName says on what)
};

// Opens device id (-1: built-in synthesizer; 0..n-1: the entries of MidiOutputDeviceNames
// after the first). On failure returns nullptr, an error code and a message.
using MidiDeviceFactory =
    std::function<std::unique_ptr<MidiDevice>(int device, int* error, std::string* message)>;

// Where the music is as the device sounds it: what a window shows, never what was handed ahead.
struct SoundingPosition {
  bool playing = false;
  double tick = 0;  // ticks from the start of the play
  double ms = 0;    // milliseconds from the start of the play
};

// The library's calls, as the transport sees them; tests substitute their own.
class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  virtual int OpenDevice(int device, MidiNotify notify) = 0;
  virtual int AttachBuffers(MidiEvent* buffer1, MidiEvent* buffer2) = 0;
  virtual int SetSpeed(int speed) = 0;
  virtual int ChangeSpeed(int speed) = 0;
  virtual int Play() = 0;
  virtual int Stop() = 0;
  virtual int Close() = 0;
  virtual int SendEvent(int status, int data1, int data2) = 0;
  virtual void ErrorBox(int error, const char* context) = 0;
  // The caller has written a new block into buffer (1 or 2 of the attached pair).
  virtual void MarkFilled(const MidiEvent* buffer) = 0;
  // From the device's own clock; a library without one reports nothing playing.
  virtual SoundingPosition Sounding() const { return {}; }
  // A problem the device met after OpenDevice returned (it opens in the background): its error
  // code, once, for ErrorBox with "Open"; kMidiOk when there is none.
  virtual int TakeDeviceProblem() { return kMidiOk; }
  // What the open device plays on when that is no longer the device chosen (after
  // kMidiDeviceGone), for the status bar; "" while it plays as chosen.
  virtual std::string DeviceName() { return {}; }
  // Lets tap see every message from the next Play on (nullptr: none).
  virtual void SetTap(std::shared_ptr<MidiTap> /*tap*/) {}
  // Shows handOver every event of the buffers before it goes to the device, and calls refresh as
  // the player thread wakes (nullptr: none). Only while stopped.
  virtual void SetHandOver(MidiHandOver /*handOver*/, MidiRefresh /*refresh*/ = nullptr) {}
  // The level track's note-ons sound at from now on: volume in percent, or muted. Any thread;
  // never waits. A device that plays levels itself applies it to notes already handed over.
  virtual void SetTrackLevel(int /*track*/, int /*volume*/, bool /*muted*/) {}
  // Sends MIDI clock (Start at Play, 24 pulses a quarter note, Stop at Stop) to a device that
  // takes it, from the next Play on.
  virtual void SetSendClock(bool /*send*/) {}
};

struct PlaybackStats {
  int underruns = 0;  // blocks that were not refilled before they were due
  int blocks = 0;
  int lateHandOvers = 0;  // notes handed to the device after their time had come on its clock
};

class MidiOutputLibrary : public MidiOutput {
 public:
  // How far ahead of their time events are handed to the device, at the least (a device that
  // queues them itself takes them further ahead: MidiDevice::QueueAheadMs).
  static constexpr double kLookaheadMs = 60;
  // The longest the player waits without reading the device's clock again (and refreshing).
  static constexpr double kMaxSleepMs = 20;
  // A device whose clock moves a period at a time is handed events this much more than a period
  // ahead: the player's longest sleep and room for waking late.
  static constexpr double kPeriodMarginMs = 40;
  // MIDI clock: 24 pulses a quarter note, and a quarter note is four ticks.
  static constexpr int kClockPulsesPerTick = 6;
  // The pause a nothing-to-play marker stands for.
  static constexpr double kRestMs = 1000;

  // The clock must be the one the devices' clocks run in step with (in real time, or a test's
  // ManualClock that the test's devices read too).
  explicit MidiOutputLibrary(MidiDeviceFactory factory, Clock& clock = SteadyClock());
  ~MidiOutputLibrary() override;

  int OpenDevice(int device, MidiNotify notify) override;
  int AttachBuffers(MidiEvent* buffer1, MidiEvent* buffer2) override;
  int SetSpeed(int speed) override;
  int ChangeSpeed(int speed) override;
  int Play() override;
  int Stop() override;
  int Close() override;
  int SendEvent(int status, int data1, int data2) override;
  void ErrorBox(int error, const char* context) override;
  void MarkFilled(const MidiEvent* buffer) override;
  // Any thread; takes the library's lock briefly.
  SoundingPosition Sounding() const override;
  int TakeDeviceProblem() override;
  std::string DeviceName() override;

  PlaybackStats stats() const;
  // Whether the player thread runs: from Play until Stop or Close.
  bool playing() const;
  // The open device, for tests that record what it was given.
  MidiDevice* device() { return device_.get(); }
  void setRestMs(double ms) { restMs_ = ms; }
  // Any thread.
  void SetTap(std::shared_ptr<MidiTap> tap) override;
  void SetSendClock(bool send) override;
  void SetHandOver(MidiHandOver handOver, MidiRefresh refresh = nullptr) override;
  void SetTrackLevel(int track, int volume, bool muted) override;
  // How far ahead of their time messages are handed to the open device now.
  double LookaheadMs() const;

 private:
  struct Sent {  // a message handed to the device whose time has not come yet
    double dueMs;
    uint8_t status, data1, data2;
  };

  void PlayerLoop();
  // Waits until the device clock is the look-ahead before tick is due, or playback stops
  // (false); hands over the clock pulses due meanwhile.
  bool WaitUntilDue(double tick, std::unique_lock<std::mutex>& lock);
  double Deadline(double tick) const { return anchorMs_ + (tick - anchorTick_) * speed_; }
  double LookaheadLocked() const;
  bool ClockingLocked() const { return clockStarted_; }
  // Hands over the clock pulses due within aheadMs; returns the time until the next one is.
  double ScheduleClockLocked(double aheadMs);
  // track: a note-on's track, whose level sets its velocity; -1: the event as it is.
  void ScheduleLocked(double dueMs, MidiEvent e, int track);
  // Gives the device the track levels if they changed since it was last given them.
  void ForwardLevelsLocked();
  void SilenceLocked();
  // Sends at once, and lets the tap see it.
  void SendNowLocked(uint8_t status, uint8_t data1, uint8_t data2);

  MidiDeviceFactory factory_;
  Clock& clock_;
  std::unique_ptr<MidiDevice> device_;
  MidiNotify notify_;
  MidiEvent* buffers_[2] = {nullptr, nullptr};
  std::atomic<bool> filled_[2] = {false, false};

  // Everything below is guarded by mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // waited on through clock_
  std::thread player_;
  bool stopping_ = false;
  bool playing_ = false;
  int speed_ = 60;          // milliseconds a tick
  double anchorTick_ = 0;   // deadlines are anchorMs_ + (tick - anchorTick_) * speed_
  double anchorMs_ = 0;
  double startMs_ = 0;  // the device time of the play's first tick
  double lastScheduledTick_ = 0;
  std::deque<Sent> pending_;
  uint16_t sounding_[16][128] = {};  // note-ons handed over without their note-off
  PlaybackStats stats_;
  double restMs_ = kRestMs;
  std::string lastMessage_;
  std::shared_ptr<MidiTap> tap_;
  MidiHandOver handOver_;  // changed only while stopped: the player thread reads it unlocked
  MidiRefresh refresh_;    // likewise
  TrackLevels levels_;     // any thread writes, never waiting
  std::atomic<bool> levelsChanged_{true};  // since the device was last given them
  bool sendClock_ = false;
  bool clockStarted_ = false;  // this play sends clock
  int64_t clockPulses_ = 0;    // the next pulse, counted from the play's first tick
};

// The device names for the device dialog: the built-in synthesizer first (device -1), then the
// ALSA ports that accept output, then "VELK output", then, when a JACK server runs, "JACK: VELK
// out" and the other JACK clients' MIDI inputs (devices 0..n-1 in that order).
std::vector<std::string> MidiOutputDeviceNames();
// Opens real devices: FluidSynth, ALSA ports, VELK's own port.
std::unique_ptr<MidiDevice> OpenSystemMidiDevice(int device, int* error, std::string* message);

// The process's library, on the system's devices.
MidiOutputLibrary& SystemMidiOutput();

}  // namespace velk

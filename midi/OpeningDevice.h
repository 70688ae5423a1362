// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device that opens in the background, so that Play never waits for an audio driver or a
// soundfont. While the device is being opened, its time stands still for up to kWaitMs on the
// clock it is given: the player hands over the first look-ahead of the music and then waits, and
// what it handed over is kept. Once the device is ready, the kept messages go to it and time runs
// on from where it stood: the music starts late but whole. Should the device take longer, time
// runs on without it after kWaitMs and notes go unheard until it is ready; the last program of
// every channel is kept and sent once it is. From then on everything goes to that device, its
// clock shifted so that time runs on without a jump.
//
// An opening is shared: the built-in synthesizer is opened once and kept for every later Play,
// and a Play pressed again while it opens waits for the same opening instead of starting another.
//
// Threads: the opener runs on a thread of its own and hands over under the opening's lock; the
// other calls come from the player thread or the library's caller, one at a time, as for any
// device. No audio thread ever takes the lock.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/MidiDevice.h"
#include "midi/TrackLevels.h"

namespace velk {

// One background opening of a device, and the device once open.
class Opening {
 public:
  // Opens a device; on failure returns nullptr with an error code and a message.
  using Opener = std::function<std::shared_ptr<MidiDevice>(int* error, std::string* message)>;

  // How long the time stands still for a device being opened.
  static constexpr double kWaitMs = 2000;
  // The most messages kept for a device being opened (the first look-ahead of a play).
  static constexpr size_t kMaxKept = 4096;

  // Starts opening on a thread of its own (detached: nobody ever waits for it). clock: real
  // time, or a test's own.
  static std::shared_ptr<Opening> Start(Opener open, Clock& clock = SteadyClock());
  // An opening that is over: device already open.
  static std::shared_ptr<Opening> Done(std::shared_ptr<MidiDevice> device,
                                       Clock& clock = SteadyClock());

  bool failed();
  // Whether the device opened and its server has gone away since (see MidiDevice::ServerLost).
  bool ServerLost();

 private:
  friend class OpeningDevice;
  struct Kept {  // a message scheduled while the device was being opened
    double atMs;
    uint8_t status, data1, data2;
    int track;  // a note-on's track (ScheduleNote), or -1
  };
  explicit Opening(Clock& clock);
  // The opening's time: standing still at the start for kWaitMs (or until the opening fails),
  // then running on.
  double WaitingNowLocked();
  bool StandingLocked();
  // Opener's thread: the device is ready; it takes over the time and what was kept.
  void ReadyLocked(std::shared_ptr<MidiDevice> device);

  Clock& clock_;
  const double startMs_;  // on clock_
  double standUntilMs_;   // on clock_: when time runs on without the device
  std::mutex mutex_;
  std::shared_ptr<MidiDevice> device_;  // null until open
  double offsetMs_ = 0;                  // the opening's time minus the device's
  std::vector<Kept> kept_;  // room for kMaxKept reserved up front
  bool failed_ = false;
  int error_ = 0;
  std::string message_;
  std::array<int, 16> programs_;  // sent before the device was ready; -1: none
  TrackLevels levels_;            // the track levels, for the device once it is ready
};

class OpeningDevice : public MidiDevice {
 public:
  // takesClock: whether the device being opened is an external MIDI output; queues: whether it
  // queues timestamped messages and plays the track levels itself (see MidiDevice).
  explicit OpeningDevice(std::shared_ptr<Opening> opening, bool takesClock = false,
                         bool queues = false)
      : opening_(std::move(opening)), takesClock_(takesClock), queues_(queues) {}

  double NowMs() override;
  void Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override;
  void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override;
  void CancelScheduled() override;
  // The opening's failure, once for this device.
  bool TakeProblem(int* error, std::string* message) override;
  void ScheduleNote(double atMs, uint8_t status, uint8_t data1, uint8_t velocity,
                    int track) override;
  void SetLevel(int track, int level) override;
  double QueueAheadMs() override { return queues_ ? kQueueAheadMs : 0; }
  bool PlaysLevels() const override { return queues_; }
  double PeriodMs() override;
  bool TakesClock() const override;
  bool ServerLost() override { return opening_->ServerLost(); }
  std::string PlaysOn() override;

  bool ready();

 private:
  std::shared_ptr<Opening> opening_;
  bool told_ = false;
  bool takesClock_;
  bool queues_;
};

}  // namespace velk

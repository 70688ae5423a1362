// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device that opens in the background, so that Play never waits for an audio driver or a
// soundfont. Until the device being opened is ready, time runs on the steady clock and notes go
// unheard; the last program of every channel is kept and sent once it is. From then on everything
// goes to that device, its clock shifted so that time runs on without a jump.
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

#include "midi/MidiDevice.h"

namespace velk {

// One background opening of a device, and the device once open.
class Opening {
 public:
  // Opens a device; on failure returns nullptr with an error code and a message.
  using Opener = std::function<std::shared_ptr<MidiDevice>(int* error, std::string* message)>;

  // Starts opening on a thread of its own (detached: nobody ever waits for it).
  static std::shared_ptr<Opening> Start(Opener open);
  // An opening that is over: device already open.
  static std::shared_ptr<Opening> Done(std::shared_ptr<MidiDevice> device);

  bool failed();
  // Whether the device opened and its server has gone away since (see MidiDevice::ServerLost).
  bool ServerLost();

 private:
  friend class OpeningDevice;
  Opening();

  std::mutex mutex_;
  std::shared_ptr<MidiDevice> device_;  // null until open
  double offsetMs_ = 0;                  // the steady clock minus the device's
  bool failed_ = false;
  int error_ = 0;
  std::string message_;
  std::array<int, 16> programs_;  // sent before the device was ready; -1: none
};

class OpeningDevice : public MidiDevice {
 public:
  // takesClock: whether the device being opened is an external MIDI output.
  explicit OpeningDevice(std::shared_ptr<Opening> opening, bool takesClock = false)
      : opening_(std::move(opening)), takesClock_(takesClock) {}

  double NowMs() override;
  void Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override;
  void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override;
  void CancelScheduled() override;
  // The opening's failure, once for this device.
  bool TakeProblem(int* error, std::string* message) override;
  double PeriodMs() override;
  bool TakesClock() const override;
  bool ServerLost() override { return opening_->ServerLost(); }

  bool ready();

 private:
  std::shared_ptr<Opening> opening_;
  bool told_ = false;
  bool takesClock_;
};

}  // namespace velk

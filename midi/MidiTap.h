// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sees what the output library gives its device, as the device will play it: a recording of a
// performance listens here. Times are on the device's clock, in milliseconds.
//
// Threads: called under the library's lock, from the player thread and from the library's
// caller; a tap must return quickly and never call back into the library. Never called from an
// audio thread.

#include <cstdint>

namespace velk {

class MidiTap {
 public:
  virtual ~MidiTap() = default;
  // Play: the first tick is due at ms, each tick lasting speed milliseconds.
  virtual void Started(double ms, int speed) = 0;
  // A channel message handed to the device, due at dueMs (a message sent at once: now). The
  // program changes a play begins with are sent just before its Started.
  virtual void Message(double dueMs, uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // Every message handed over so far that is due after ms will never sound.
  virtual void Cancelled(double ms) = 0;
  // From ms on, a tick lasts speed milliseconds.
  virtual void SpeedChanged(double ms, int speed) = 0;
  // Stop, after the last message: nothing more comes until the next Started.
  virtual void Stopped(double ms) = 0;
};

}  // namespace velk

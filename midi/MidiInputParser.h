// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns a stream of MIDI bytes, as a cable or a port delivers them, into whole messages.
//
// Running status (data bytes that repeat the last channel status) is followed. A system real-time
// byte (F8-FF) may come anywhere, even between a message's status and its data: it comes out at
// once, and the message around it goes on undisturbed. System exclusive is skipped whole however
// long it is (only counted: nothing is kept of it), and so are system common messages (F1-F7)
// with their data. A data byte with no status to belong to, and a message cut off by a new status
// byte before its data were complete, are skipped and counted as malformed.
//
// Fixed memory: a few bytes of state, whatever comes in.
// Threads: one feeding thread at a time.

#include <cstdint>

#include "midi/MidiInputMessage.h"

namespace velk {

class MidiInputParser {
 public:
  // Takes one byte; true when it completed a message, which is then in *out (its atMs is left
  // as it was: the caller knows when the byte came).
  bool Feed(uint8_t byte, MidiInputMessage* out);
  // Forgets running status and any message under way (a source that went away), uncounted.
  void Reset();

  uint64_t sysexSkipped() const { return sysexSkipped_; }
  uint64_t malformed() const { return malformed_; }

 private:
  void Begin(uint8_t status, int need);
  void CountCutOff();

  uint8_t status_ = 0;  // the status the next data bytes belong to; 0: none
  int need_ = 0;        // data bytes a message of status_ has
  int have_ = 0;        // data bytes of the message under way
  uint8_t data_[2] = {0, 0};
  bool fresh_ = false;  // status_ was sent itself and no message of it is complete yet
  bool common_ = false;  // status_ is a system common message: consumed, never delivered
  bool sysex_ = false;
  uint64_t sysexSkipped_ = 0;
  uint64_t malformed_ = 0;
};

}  // namespace velk

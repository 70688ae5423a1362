// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// VELK's MIDI inputs: "VELK input", an ALSA sequencer port of our own that other programs and
// keyboards connect to, and `VELK:in`, a JACK MIDI port, when a JACK server runs. One source
// chosen in the window (MIDI > Select Input) can be connected to them by VELK; only a connection
// VELK made is ever undone by VELK.
//
// What comes in is decoded into whole messages (running status, real-time bytes inside other
// messages, system exclusive of any length) and handed to the listener one by one, in order, on
// VELK's input thread: never on an audio thread, and never on the window's.
//
// Threads: Open, Connect and Close from one controlling thread (the window's); activity, stats and
// TakeProblem from any thread. JACK's process callback only copies the port's events into a
// lock-free ring, which the input thread drains; a full ring drops what does not fit, counted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiInputMessage.h"

namespace velk {

inline constexpr const char* kOwnInputPortName = "VELK input";

// Called on the input thread for each message, in the order they came.
using MidiInputListener = std::function<void(const MidiInputMessage&)>;

struct MidiInputStats {
  uint64_t received = 0;      // messages handed to the listener
  uint64_t dropped = 0;       // messages lost because they came faster than they were taken
  uint64_t sysexSkipped = 0;  // system exclusive messages, skipped whole
  uint64_t malformed = 0;     // stray data bytes and cut-off messages, skipped
};

// The sources MIDI > Select Input lists: the ALSA sequencer ports of other clients that can be
// read ("client:port" as ALSA names them), then, when a JACK server runs, the other JACK clients'
// MIDI outputs, named "JACK: client:port".
std::vector<std::string> MidiInputSourceNames();

class MidiInput {
 public:
  explicit MidiInput(MidiInputListener listener);
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;

  // Opens "VELK input" where a sequencer exists and `VELK:in` where a JACK server runs, and starts
  // the input thread. Neither is an error when it is absent; "" unless neither could be opened
  // though its server exists (then why, in a person's words).
  std::string Open();
  // Connects source (one of MidiInputSourceNames) to VELK's port of its kind, undoing the
  // connection VELK made before; "" undoes it only. "" when done, else why not.
  std::string Connect(const std::string& source);
  // The source VELK connected, "" when none.
  std::string connected() const;
  // Undoes VELK's connection, closes the ports and stops the input thread.
  void Close();

  // Messages taken so far: the activity light blinks when it moves.
  uint64_t activity() const;
  MidiInputStats stats() const;
  // Something that went wrong after Open (the source or the JACK server went away, input was
  // dropped): its message, once for each such happening; false when there is none.
  bool TakeProblem(std::string* message);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velk

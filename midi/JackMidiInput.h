// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `VELK:in`: the MIDI input port of VELK's one JACK client, beside the output's "out" (a second
// client named "VELK" would be renamed "VELK-01"). The client's process callback hands the port
// here, which only copies each event's bytes and the time it came, on the steady clock, into a
// lock-free ring, and wakes the input thread; a full ring drops what does not fit, counted. Never
// starts a server. The client stays open for the output when the input closes; after its server
// went away the input is not brought back by a later opening of the output.
//
// Threads: Open, Connect and Close from the controlling thread; Pop, lost, TakeConnectionsChanged
// and CheckSourceGone from the input thread; dropped from any.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/JackMidiOutput.h"
#include "midi/SpscRing.h"

namespace velk {

inline constexpr const char* kJackInputPortName = "in";

// Other clients' JACK MIDI outputs ("client:port"); empty when no server runs.
std::vector<std::string> ListJackMidiSources();

class JackMidiInput final : private JackInputSink {
 public:
  // A piece of what came in: one event's bytes, or part of a long one.
  struct Piece {
    double atMs = 0;
    uint8_t size = 0;
    uint8_t bytes[15] = {};
  };

  // Null when no server runs (then *problem stays empty) or the port could not be made (why).
  // wakeFd: an eventfd the callback writes to when it has put something in the ring.
  static std::unique_ptr<JackMidiInput> Open(int wakeFd, std::string* problem);
  ~JackMidiInput();
  JackMidiInput(const JackMidiInput&) = delete;
  JackMidiInput& operator=(const JackMidiInput&) = delete;

  // The port's full name ("VELK:in").
  std::string portName() const;
  // Connects port ("client:port") to ours, undoing the connection VELK made before; "" undoes it
  // only. "" when done, else why not.
  std::string Connect(const std::string& port);

  bool Pop(Piece* piece) { return ring_.TryPop(piece); }
  // Events dropped because the ring was full.
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // The server went away; the client is then to be closed (Close) off JACK's threads.
  bool lost() const { return lost_.load(std::memory_order_acquire); }
  // Whether a connection to the port went away since the last call (its writer may have been
  // mid-note).
  bool TakeConnectionLost();
  // The port VELK connected, once, when it is connected no more; "" otherwise.
  std::string TakeSourceGone();
  // Stops reading the port and undoes the connection VELK made; the client stays open for the
  // output (allowed after a loss).
  void Close();

 private:
  JackMidiInput() : ring_(kRingPieces) {}
  static constexpr size_t kRingPieces = 8192;
  void Cycle(jack_client_t* client, void* buffer, jack_nframes_t frames) override;
  void Lost() override;
  void ConnectionsChanged() override;
  void Wake();

  int wakeFd_ = -1;
  std::string name_;  // the port's full name
  std::mutex mutex_;  // the client, for the controlling and the input thread; never in callbacks
  std::shared_ptr<JackInputClient> client_;
  std::string routed_;  // the port VELK connected to ours
  int connections_ = 0;  // the input thread's last count
  SpscRing<Piece> ring_;
  bool sysex_ = false;  // the process thread's: inside system exclusive, whose data are not copied
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> lost_{false};
  std::atomic<bool> connectionsChanged_{false};
};

}  // namespace velk

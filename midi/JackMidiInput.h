// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `VELK:in`: the MIDI input port of a JACK client of VELK's own (named "VELK"; JACK names it
// "VELK-01" or so when the output's client of that name is open too). The process callback only
// copies each event's bytes and the time it came, on the steady clock, into a lock-free ring, and
// wakes the input thread; a full ring drops what does not fit, counted. Never starts a server.
//
// Threads: Open, Connect and Close from the controlling thread; Pop, lost, TakeConnectionsChanged
// and CheckSourceGone from the input thread; dropped from any.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/SpscRing.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef uint32_t jack_nframes_t;
typedef uint32_t jack_port_id_t;

namespace velk {

inline constexpr const char* kJackInputPortName = "in";

// Other clients' JACK MIDI outputs ("client:port"); empty when no server runs.
std::vector<std::string> ListJackMidiSources();

class JackMidiInput {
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
  // Closes the client (allowed after a loss).
  void Close();

 private:
  JackMidiInput() : ring_(kRingPieces) {}
  static constexpr size_t kRingPieces = 8192;
  static int Process(jack_nframes_t frames, void* arg);
  static void Shutdown(void* arg);
  static void PortConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg);
  static void PortRegistration(jack_port_id_t port, int registered, void* arg);
  void Wake();

  int wakeFd_ = -1;
  std::mutex mutex_;  // the client, for the controlling and the input thread; never in callbacks
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::string routed_;  // the port VELK connected to ours
  int connections_ = 0;  // the input thread's last count
  SpscRing<Piece> ring_;
  bool sysex_ = false;  // the process thread's: inside system exclusive, whose data are not copied
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> lost_{false};
  std::atomic<bool> connectionsChanged_{false};
};

}  // namespace velk

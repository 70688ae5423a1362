// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a running JACK server (PipeWire's included) tells about itself, asked without ever
// starting one.
//
// A server that goes away leaves every client of the process a zombie: it may be closed, and
// nothing else. Until all of them are closed, the JACK library keeps the gone server's state, and a
// client opened on a new server seems to open but never runs. So each of VELK's clients is closed
// as soon as its loss is known, and always before another one opens.

#include <atomic>
#include <memory>
#include <mutex>

#include <jack/types.h>

namespace velk {

// What a device on a server that went away tells, once.
inline constexpr const char* kJackServerLostMessage =
    "The JACK server has stopped; VELK plays silently. Press Play again once it runs.";

// Opens a client of VELK's on the running server, never starting one; null when none runs.
// The JACK library is kept from printing on standard error first ("Cannot connect to server
// socket", "jack server is not running" when none runs, which is no error for VELK): VELK tells
// what matters in its own words. Every client VELK opens comes through here.
jack_client_t* OpenJackClient(const char* name, jack_status_t* status = nullptr);

// The server's sample rate; 0 when no server runs.
int JackServerSampleRate();

// A client without ports that notices when the server goes away, for a user of the server (an
// audio driver) that does not tell by itself.
// Threads: lost() from any thread (JACK's own calls the shutdown); Close from one at a time.
class JackServerWatch {
 public:
  // Null when no server runs.
  static std::unique_ptr<JackServerWatch> Open(const char* name);
  ~JackServerWatch();
  JackServerWatch(const JackServerWatch&) = delete;
  JackServerWatch& operator=(const JackServerWatch&) = delete;

  int sampleRate() const { return rate_; }
  // Whether the server went away; stays true once it is.
  bool lost() const { return lost_.load(std::memory_order_acquire); }
  // Closes the watching client (allowed after a loss too); lost() keeps its answer.
  void Close();

 private:
  JackServerWatch() = default;
  static void Shutdown(void* arg);

  std::mutex mutex_;
  jack_client_t* client_ = nullptr;
  int rate_ = 0;
  std::atomic<bool> lost_{false};
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JACK's transport as another program (a DAW) drives it: whether it rolls, and its tempo when
// someone gives one. Read through a client without ports that never starts a server.
//
// Threads: Read and lost from any thread (reading the transport takes no lock).

#include <atomic>
#include <memory>

typedef struct _jack_client jack_client_t;

namespace velk {

struct JackTransportState {
  bool rolling = false;
  double bpm = 0;  // 0: no tempo given (no timebase master)
};

class JackTransport {
 public:
  // Null when no server runs.
  static std::unique_ptr<JackTransport> Open();
  ~JackTransport();
  JackTransport(const JackTransport&) = delete;
  JackTransport& operator=(const JackTransport&) = delete;

  // Stopped with no tempo once the server is lost.
  JackTransportState Read() const;
  // Whether the server went away; stays true once it is.
  bool lost() const { return lost_.load(std::memory_order_acquire); }

 private:
  JackTransport() = default;
  static void Shutdown(void* arg);

  jack_client_t* client_ = nullptr;
  std::atomic<bool> lost_{false};
};

}  // namespace velk

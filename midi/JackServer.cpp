// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/JackServer.h"

#include <jack/jack.h>

namespace velk {
namespace {

// Discards the JACK library's messages, so that a missing server prints nothing.
void Silent(const char*) {}

}  // namespace

// Never starts a server: returns null when none runs, with the library's reason in status.
jack_client_t* OpenJackClient(const char* name, jack_status_t* status) {
  jack_set_error_function(Silent);
  jack_set_info_function(Silent);
  return jack_client_open(name, JackNoStartServer, status);
}

int JackServerSampleRate() {
  // A short-lived client only to read the rate; 0 means no server answered.
  jack_client_t* client = OpenJackClient("velk-probe");
  if (client == nullptr) return 0;
  const int rate = static_cast<int>(jack_get_sample_rate(client));
  jack_client_close(client);
  return rate;
}

std::unique_ptr<JackServerWatch> JackServerWatch::Open(const char* name) {
  jack_client_t* client = OpenJackClient(name);
  // Null when no server runs; otherwise the watch owns the client until Close.
  if (client == nullptr) return nullptr;
  std::unique_ptr<JackServerWatch> watch(new JackServerWatch);
  watch->client_ = client;
  watch->rate_ = static_cast<int>(jack_get_sample_rate(client));
  // A client that is never activated is told of the server's end all the same.
  jack_on_shutdown(client, Shutdown, watch.get());
  return watch;
}

JackServerWatch::~JackServerWatch() { Close(); }

// Clearing client_ under the lock makes a second Close, such as the destructor's, do nothing.
void JackServerWatch::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client_) jack_client_close(client_);
  client_ = nullptr;
}

// Runs on JACK's thread: it only sets a flag.
void JackServerWatch::Shutdown(void* arg) {
  static_cast<JackServerWatch*>(arg)->lost_.store(true, std::memory_order_release);
}

}  // namespace velk

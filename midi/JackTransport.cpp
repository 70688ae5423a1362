// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/JackTransport.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include "midi/JackMidiOutput.h"
#include "midi/JackServer.h"

namespace velk {

// A JACK MIDI output client left on a lost server is closed before this one opens: while any dead
// client stays open, a client opened on a new server seems to open but never runs.
std::unique_ptr<JackTransport> JackTransport::Open() {
  CloseLostJackMidiClient();
  jack_client_t* client = OpenJackClient("VELK transport");
  if (!client) return nullptr;
  std::unique_ptr<JackTransport> transport(new JackTransport);
  transport->client_ = client;
  // A client never activated is told of the server's end all the same.
  jack_on_shutdown(client, Shutdown, transport.get());
  return transport;
}

JackTransport::~JackTransport() {
  if (client_) jack_client_close(client_);
}

JackTransportState JackTransport::Read() const {
  JackTransportState state;
  // After a loss the client may only be closed, so the default state (stopped, bpm 0) is returned
  // without querying.
  if (lost()) return state;
  jack_position_t position;
  const jack_transport_state_t rolling = jack_transport_query(client_, &position);
  state.rolling = rolling == JackTransportRolling;
  // The tempo is taken only from a BBT position with a positive tempo; otherwise bpm stays 0.
  if ((position.valid & JackPositionBBT) && position.beats_per_minute > 0)
    state.bpm = position.beats_per_minute;
  return state;
}

void JackTransport::Shutdown(void* arg) {
  // Runs on JACK's thread; this release store pairs with the acquire load in lost().
  static_cast<JackTransport*>(arg)->lost_.store(true, std::memory_order_release);
}

}  // namespace velk

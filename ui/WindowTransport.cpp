// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowTransport.h"

#include "midi/JackTransport.h"
#include "transport/Player.h"

namespace velk {

// WindowTransport forwards playing along's calls to CPlayer. JackTransportSource owns its own
// client, which Open replaces when it is missing or lost; Read returns nothing until Open succeeds
// again, and otherwise copies only rolling and bpm.
bool WindowTransport::Playing() const { return player_.playing(); }

// The Play button: the whole composition from its beginning.
void WindowTransport::Start() { player_.Play(0, 0); }

void WindowTransport::Stop() { player_.Stop(); }

void WindowTransport::Continue() { player_.Resume(); }

SoundingPosition WindowTransport::Sounding() const { return player_.output().Sounding(); }

JackTransportSource::JackTransportSource() = default;
JackTransportSource::~JackTransportSource() = default;

bool JackTransportSource::Open() {
  if (!jack_ || jack_->lost()) jack_ = JackTransport::Open();
  return jack_ != nullptr;
}

std::optional<TransportSourceState> JackTransportSource::Read() {
  if (!jack_ || jack_->lost()) return std::nullopt;
  const JackTransportState state = jack_->Read();
  TransportSourceState read;
  read.rolling = state.rolling;
  read.bpm = state.bpm;
  return read;
}

}  // namespace velk

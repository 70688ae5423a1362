// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing along's hold on the transport: the console's own Play and Stop, so that a clock that
// starts or stops VELK does exactly what the buttons do.
//
// Thread: the user-interface thread (PlayAlong::Apply runs there).

#include <memory>

#include "composition/PlayAlong.h"
#include "composition/TransportSource.h"

namespace velk {

class CPlayer;

class WindowTransport : public PlayAlongTransport {
 public:
  explicit WindowTransport(CPlayer& player) : player_(player) {}

  bool Playing() const override;
  void Start() override;
  void Stop() override;
  void Continue() override;
  SoundingPosition Sounding() const override;

 private:
  CPlayer& player_;
};

class JackTransport;

// JACK's transport as Sync > JACK Transport follows it: read through a client of its own, opened
// when following begins (never starting a server), and again after a server was lost.
class JackTransportSource : public TransportSource {
 public:
  JackTransportSource();
  ~JackTransportSource() override;
  // Opens the client if there is none or its server went away; false when no server runs.
  bool Open();
  std::optional<TransportSourceState> Read() override;

 private:
  std::unique_ptr<JackTransport> jack_;
};

}  // namespace velk

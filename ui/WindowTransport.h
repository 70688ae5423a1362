// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing along's hold on the transport: the console's own Play and Stop, so that a clock that
// starts or stops VELK does exactly what the buttons do.
//
// Thread: the user-interface thread (PlayAlong::Apply runs there).

#include "composition/PlayAlong.h"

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

}  // namespace velk

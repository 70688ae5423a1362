// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Another program's transport that VELK can follow (JACK transport): whether it rolls and at what
// tempo. PlayAlong polls it in Apply while Sync follows it; the window hands it the reader.
//
// Thread: Read is called on the composition model's owner thread.

#include <optional>

namespace velk {

struct TransportSourceState {
  bool rolling = false;
  double bpm = 0;  // 0 or less: none given
};

class TransportSource {
 public:
  virtual ~TransportSource() = default;
  // The transport as it is now; nothing when it cannot be read (no server).
  virtual std::optional<TransportSourceState> Read() = 0;
};

}  // namespace velk

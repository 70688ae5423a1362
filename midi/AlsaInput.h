// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "VELK input": a port of VELK's sequencer client that other programs and keyboards write to,
// and the one readable port VELK itself connects to it when the user chooses one.
//
// Threads: Open, Connect and the destructor from the controlling thread; Read from the input
// thread. Each call on the sequencer is made under the client's lock, never while the listener
// runs.

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "midi/AlsaInputEvents.h"
#include "midi/AlsaSequencer.h"

namespace velk {

// Other clients' readable ports, as "client:port" (the sequencer's own are left out).
std::vector<AlsaPort> ListAlsaInputSources();

class AlsaInput {
 public:
  // Null without a sequencer, or when the port could not be made.
  static std::unique_ptr<AlsaInput> Open();
  ~AlsaInput();
  AlsaInput(const AlsaInput&) = delete;
  AlsaInput& operator=(const AlsaInput&) = delete;

  // What the input thread polls for input.
  std::vector<pollfd> PollDescriptors();

  // Subscribes source ("client:port" as ListAlsaInputSources names it) to "VELK input", after
  // undoing the subscription VELK made before; "" undoes it only. "" when done, else why not.
  std::string Connect(const std::string& source);

  struct ReadResult {
    bool more = false;          // events are left to read
    bool overrun = false;       // the sequencer dropped input that was not read in time
    bool connectionGone = false;  // a port connected to "VELK input" went away
    std::string sourceGone;     // the source VELK connected, when it was that one (told once)
  };
  // Reads what came in without waiting, up to a batch, and hands each event's bytes to bytes.
  ReadResult Read(const std::function<void(std::span<const uint8_t>)>& bytes);

 private:
  AlsaInput() = default;
  void Disconnect();  // with the client's lock held

  AlsaClientAccess client_;
  int port_ = -1;
  AlsaEventBytes eventBytes_;
  // The subscription VELK made; guarded by the client's lock.
  int sourceClient_ = -1, sourcePort_ = -1;
  std::string source_;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>

namespace velk {
namespace {

// JACK's and PipeWire's audio threads run at 10 and above (JACK's clients one below the server):
// the player stays under them.
constexpr int kPriority = 5;

}  // namespace

bool RequestRealtimePriority() {
  sched_param param{};
  param.sched_priority = kPriority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace velk

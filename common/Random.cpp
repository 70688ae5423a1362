// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Random.h"

#include <sys/random.h>

#include <ctime>

namespace velk {
namespace {
RandomState g_process_state;
// Null while no scope is open on this thread. Constant-initialised, so reading it needs no
// first-use guard on the audio thread.
// Initial-exec: a pointer in the static TLS block, also when the plugin module that links it is
// loaded by a host, rather than dynamic TLS allocated per thread on first use.
constinit thread_local RandomState* t_current __attribute__((tls_model("initial-exec"))) = nullptr;

RandomState& Current() { return t_current ? *t_current : g_process_state; }
}  // namespace

RandomScope::RandomScope(RandomState& state) noexcept : previous_(t_current) { t_current = &state; }

RandomScope::~RandomScope() { t_current = previous_; }

void SeedRandom(uint32_t seed) { Current().value = seed; }

uint32_t FreshSeed() {
  // Two starts within the same second must not compose the same music: the kernel's random
  // source first, and when it cannot answer at once, the nanoseconds of the clock.
  uint32_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_sec) * 1000000007u ^ static_cast<uint32_t>(now.tv_nsec);
}

uint32_t SeedRandomFromClock() {
  const uint32_t seed = FreshSeed();
  SeedRandom(seed);
  return seed;
}

int Random() {
  uint32_t& state = Current().value;
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

}  // namespace velk

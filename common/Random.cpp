#include "common/Random.h"

#include <ctime>

namespace velk {
namespace {
uint32_t g_state = 1;
}

void SeedRandom(uint32_t seed) { g_state = seed; }

void SeedRandomFromClock() { SeedRandom(static_cast<uint32_t>(std::time(nullptr))); }

int Random() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

}  // namespace velk

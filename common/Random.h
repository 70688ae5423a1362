// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pseudo-random source the track generators draw from. The algorithm is pinned (a 32-bit
// linear congruential state, results of 15 bits) so that a given seed composes the same music on
// every machine; velk-render --seed relies on it.
//
// By default every caller shares the process's one state. A player that must be independent of
// others in the same process (one plugin instance among several in a host) keeps its own
// RandomState and opens a RandomScope around its block fills: while the scope lives, Random() and
// SeedRandom() on that thread use its state and no other thread sees it.
//
// Thread: the process state is drawn by the generator steps as blocks are filled, under the
// tracks' lock and so by one thread at a time: the player thread while playing, the window's for
// Play's first blocks, velk-render's one thread. It is seeded (a new generator, --seed) only while
// nothing plays. A RandomState is used by one thread at a time, like the player that owns it.

#include <cstdint>

namespace velk {

inline constexpr int kRandomMax = 32767;

// One source's state; 1 is what an unseeded C library starts from.
struct RandomState {
  uint32_t value = 1;
};

// Makes state this thread's source until destroyed, then restores the one before it; scopes nest.
// Neither allocates nor locks, so an audio callback may open one.
class RandomScope {
 public:
  explicit RandomScope(RandomState& state) noexcept;
  ~RandomScope();
  RandomScope(const RandomScope&) = delete;
  RandomScope& operator=(const RandomScope&) = delete;

 private:
  RandomState* previous_;
};

// Sets the current source's state to seed, as srand does.
void SeedRandom(uint32_t seed);
// A seed that differs from one call to the next, even within the same second.
uint32_t FreshSeed();
// Seeds the current source with a fresh seed and returns it, so that a caller can say how to
// repeat the music.
uint32_t SeedRandomFromClock();
// state = state * 214013 + 2531011 (mod 2^32) on the current source; returns bits 16..30 of the
// new state, 0..32767.
int Random();

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's one pseudo-random source, shared by every track generator. The algorithm is
// pinned (a 32-bit linear congruential state, results of 15 bits) so that a given seed composes
// the same music on every machine; velk-render --seed relies on it.
//
// Thread: drawn by the generator steps as blocks are filled, under the tracks' lock and so by one
// thread at a time: the player thread while playing, the window's for Play's first blocks,
// velk-render's one thread. It is seeded (a new generator, --seed) only while nothing plays.

#include <cstdint>

namespace velk {

inline constexpr int kRandomMax = 32767;

// Sets the state to seed, as srand does.
void SeedRandom(uint32_t seed);
// A seed that differs from one call to the next, even within the same second.
uint32_t FreshSeed();
// Seeds with a fresh seed and returns it, so that a caller can say how to repeat the music.
uint32_t SeedRandomFromClock();
// state = state * 214013 + 2531011 (mod 2^32); returns bits 16..30 of the new state, 0..32767.
int Random();

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// The autoregressive step: one generated note from the window of the notes before it.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <atomic>

#include "common/Random.h"
#include "engine/TrackGenerator.h"
#include "engine/Whole.h"

namespace velk {
namespace {

#ifndef NDEBUG
// Every generator draws from the one random source, so a seed gives the same music only if the
// steps run one after another, never two at once: the thread that plays holds the tracks' lock
// (the window's thread when Play fills the first blocks, the player thread for the refills).
// Debug builds check that; release builds take nothing on this path.
std::atomic<int> stepsRunning{0};
struct StepCheck {
  StepCheck() {
    const int before = stepsRunning.fetch_add(1);
    assert(before == 0 && "generator steps run one at a time");
    (void)before;
  }
  ~StepCheck() { stepsRunning.fetch_sub(1); }
};
#endif

// A uniform draw in -1..1, computed in double and kept in single precision.
float UniformTerm() { return static_cast<float>(Random() * 2.0 / kRandomMax - 1.0); }

}  // namespace

int32_t FoldSpan(int32_t lowPitch, int32_t highPitch) {
  return std::clamp<int64_t>(static_cast<int64_t>(highPitch) - lowPitch, 1, 12);
}

int32_t FoldIntoRange(int64_t p, int32_t lowPitch, int32_t highPitch) {
  // Whole spans at once: the same result as stepping one span at a time, in bounded work.
  int64_t span = FoldSpan(lowPitch, highPitch);
  if (p < lowPitch) p += (lowPitch - p + span - 1) / span * span;
  if (p > highPitch) p -= (p - highPitch + span - 1) / span * span;
  return static_cast<int32_t>(p);
}

void CTrackGenerator::GenerateStep(int32_t b, CNote* note) {
#ifndef NDEBUG
  const StepCheck check;
#endif
  lastStepWork_ = 0;

  // Window index k is cycle position b + k: the previous cycle first, then this cycle's notes.
  // Indices from 16 on weigh nothing, and so do zero weights: adding 0 * an integer leaves a sum
  // that starts at +0 exactly as it was, so skipping them changes no note.
  float P = 0, D = 0, V = 0;
  const int32_t n = std::min(order, static_cast<int32_t>(kMaxWeights));
  for (int32_t k = 0; k < n; ++k) {
    const float w = weights[static_cast<size_t>(k)];
    if (w == 0.0f) continue;
    const int32_t pos = b + k;
    const CNote& r = pos < order ? currentList[pos] : nextList[pos - order];
    P = P + w * static_cast<float>(r.pitch);
    D = D + w * static_cast<float>(r.duration);
    V = V + w * static_cast<float>(r.velocity);
  }

  const float u1 = UniformTerm();
  const float u2 = UniformTerm();
  const float u3 = UniformTerm();
  const float rawPitch = pitchNoise * u1 + pitchOffset + P;
  const float rawDuration = durationNoise * u2 + durationOffset + D;
  const float rawVelocity = velocityNoise * u3 + velocityOffset + V;

  const int32_t duration = ChooseDuration(rawDuration);
  const int32_t pitch = ChoosePitch(rawPitch, duration);

  // Halves round up; the comparisons stay in float so that no huge value is ever converted.
  const float rounded = std::floor(rawVelocity + 0.5f);
  int32_t velocity;
  if (rounded > 127.0f)
    velocity = 127;
  else if (rawVelocity < 64.0f)
    velocity = 64;
  else
    velocity = static_cast<int32_t>(rounded);

  *note = CNote{pitch, duration, velocity, 0, time};

  CNote& history = nextList[b];
  if (!rawFeedback) {
    history = *note;
  } else {
    // The history keeps the raw values: the pitch folded into the range but not into the
    // harmony, the duration as computed, the velocity folded into 0..12 or 115..127.
    int32_t v = ToWhole(rawVelocity);
    if (v < 0) v = static_cast<int32_t>(Modulo(v, 13));
    if (v > 127) v = 115 + static_cast<int32_t>(Modulo(static_cast<int64_t>(v) - 128, 13));
    history = CNote{FoldIntoRange(ToWhole(rawPitch), lowPitch, highPitch), ToWhole(rawDuration),
                    v, 0, time};
  }

  time += duration;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TrackGenerator.h"

#include <algorithm>

#include "common/Random.h"

namespace velk {
namespace {
// noteIndex only matters modulo order once the seed is out; it is folded back before it could
// overflow after a long night of short notes.
constexpr int32_t kNoteIndexFold = 1 << 30;
}  // namespace

CTrackGenerator::CTrackGenerator() { SeedRandomFromClock(); }

void CTrackGenerator::Prepare(const CNoteList& seed) {
  order = seed.count();
  seedList.CopyFrom(seed);
  currentList.CopyFrom(seed);
  nextList.Resize(order);
  std::fill_n(weights.begin(), std::min(order, kMaxWeights), 0.0f);
  time = 0;
  noteIndex = 0;
  grid_ = MeasureSeed(seed);
  barTicks = grid_.barTicks;
  unitTicks = grid_.unitTicks;
  active = true;
  barPhase = -1;
}

void CTrackGenerator::ContinueFrom(const CNoteList& phrase) {
  const int32_t now = time;
  const std::array<float, kMaxWeights> kept = weights;
  Prepare(phrase);
  weights = kept;
  time = now;
  noteIndex = order;
}

bool CTrackGenerator::NextNote(CNote* note, bool seedOnly) {
  if (!active || order <= 0 || note == nullptr) return false;

  if (noteIndex < order) {
    *note = currentList[noteIndex];
    note->start = time;
    lastPitchFit_ = PitchFit{};  // the seed plays as written
    time += note->duration;
    ++noteIndex;
    return true;
  }
  if (seedOnly) return false;
  // One generated note lasts at most its capped raw duration plus a bar.
  if (time > kMaxTime - kMaxDurationTicks - grid_.bar) return false;

  int32_t b = noteIndex % order;
  if (barBound && barPhase != -1 && b != barPhase) {
    noteIndex = noteIndex + barPhase - b + order;
    b = barPhase;
  }

  GenerateStep(b, note);

  if (barBound) {
    const int32_t r = PlaceInBar(time, grid_.bar);
    if (r == 0)
      barPhase = 0;
    else if (r < note->duration)
      // A one-note seed has no position 1: its one position is also the one after a bar line.
      barPhase = order > 1 ? 1 : 0;
    else
      barPhase = -1;
  }

  if (b == order - 1) {
    swap(currentList, nextList);
    if (seedLoop) {
      currentList.CopyFrom(seedList);
      barPhase = 0;
    }
  }

  ++noteIndex;
  if (noteIndex >= kNoteIndexFold) noteIndex = order + (noteIndex - order) % order;
  return true;
}

}  // namespace velk

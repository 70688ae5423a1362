// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One track's composer: replays the seed, then continues it forever, each note a weighted sum of
// the notes before it plus noise and an offset, fitted to the bar and to the harmony in force.
//
// Thread: notes are taken on the thread that fills the transport's blocks (the player thread while
// playing, the window's for Play's first two, velk-render's one thread), holding the tracks' lock
// (PlayerTracks::Lock). The composition model writes the parameter fields under the same lock,
// also while playing; each generated note reads their values as they are then. The constructor
// seeds the shared random source, which the player draws from: make generators only while
// nothing plays.

#include <array>
#include <climits>
#include <cstdint>

#include "common/CompositionLimits.h"
#include "engine/MetricGrid.h"
#include "engine/NoteList.h"

namespace velk {

class HarmonyTable;
class LiveChord;

// Where the metric duration search settles in each direction (see ChooseDuration).
struct MetricEnds {
  int32_t bestDown = -1, endDown = 0;
  int32_t bestUp = -1, endUp = 0;
};

// The search for a note's end around the tentative end e (rem < e, both on the unit grid): from e
// downward over positions above rem and upward, steps positions each way, each direction taking
// the first position of strength >= target, else the nearest of the strongest it saw. Solved per
// metric level, so it costs O(levels) however far apart bar lines are.
MetricEnds SearchMetricEnds(int64_t e, int64_t rem, int64_t steps, int32_t unit, int32_t levels,
                            int32_t target);

class CTrackGenerator {
 public:
  static constexpr int kMaxWeights = 16;
  // A track whose clock reaches this ends instead of overflowing: years of playing at any tempo.
  static constexpr int32_t kMaxTime = 2'000'000'000;
  // The longest generated note (the capped raw duration and a bar) still ends inside 32 bits.
  static_assert(int64_t{kMaxTime} + kMaxDurationTicks + kMaxBarTicks <= INT32_MAX);

  // Reseeds the process's random source from the clock, as every new track does.
  CTrackGenerator();

  // Starts over from the seed: replay first, history = seed, clock 0.
  void Prepare(const CNoteList& seed);
  // Fills note with the next note; false when the track has nothing more (not prepared, empty
  // seed, or the seed has been handed out with seedOnly).
  bool NextNote(CNote* note, bool seedOnly);

  // The measures the metric choices use (equal to barTicks/unitTicks for regular seeds).
  const MetricGrid& grid() const { return grid_; }
  // Search positions and harmony candidates looked at by the last generated note: a bound on the
  // work one note costs, whatever the settings.
  int lastStepWork() const { return lastStepWork_; }

  int32_t order = 0;
  std::array<float, kMaxWeights> weights{};
  CNoteList seedList;
  CNoteList currentList;
  CNoteList nextList;
  float chordBias = 0;
  float meterBias = 0;
  float pitchOffset = 0;
  float pitchNoise = 0;
  float durationOffset = 0;
  float durationNoise = 0;
  float velocityOffset = 0;
  float velocityNoise = 0;
  int32_t time = 0;
  int32_t noteIndex = 0;
  int32_t barTicks = 0;
  int32_t unitTicks = 0;
  bool active = false;
  bool barBound = false;
  int32_t barPhase = -1;
  bool seedLoop = false;
  bool rawFeedback = false;
  int32_t lowPitch = 0;
  int32_t highPitch = 127;
  const HarmonyTable* harmony = nullptr;
  // A chord played live, in force instead of the table while it is set (nullptr: none).
  const LiveChord* liveChord = nullptr;

  // How the last generated note's pitch was fitted: to the live chord of which generation (or to
  // the table), and whether to a chord tone. The transport refits a note whose live chord has
  // changed by the time it is handed over.
  struct PitchFit {
    bool live = false;
    uint32_t generation = 0;
    bool chordTone = false;
  };
  const PitchFit& lastPitchFit() const { return lastPitchFit_; }

  // Goes on from phrase as if it had just played it: the phrase becomes the seed and the history,
  // nothing of it is replayed, and the clock runs on, so that the next note continues the phrase
  // at the time the track has reached. Weights and parameters stay as they are.
  void ContinueFrom(const CNoteList& phrase);

  // The steps of one generated note, public so that they can be exercised one by one.
  void GenerateStep(int32_t b, CNote* note);
  int32_t ChooseDuration(float x);
  int32_t ChoosePitch(float x, int32_t duration);

 private:
  MetricGrid grid_;
  int lastStepWork_ = 0;
  PitchFit lastPitchFit_;
};

struct HarmonyTones {
  int32_t chordPitch = 0;
  int32_t scalePitch = 0;
  float frac = 0;
  int work = 0;  // candidates looked at
};
struct HarmonyEntry;
// Nearest chord tone and scale tone to x within [lowPitch, highPitch] and an octave either way.
HarmonyTones FindHarmonyTones(const HarmonyEntry& entry, float x, int32_t lowPitch,
                              int32_t highPitch);

// The track's pitch span for folding, limited to 1..12.
int32_t FoldSpan(int32_t lowPitch, int32_t highPitch);
// Moves p by whole spans into [lowPitch, highPitch]: up while below, then down while above.
int32_t FoldIntoRange(int64_t p, int32_t lowPitch, int32_t highPitch);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// Nanoseconds per generated note (after the seed), as the event builder asks for them.
#include <benchmark/benchmark.h>

#include "NoteScenarios.h"

namespace velk::bench {
namespace {

void RunNotes(benchmark::State& state, const NoteScenario& scenario) {
  NoteSource source(scenario);
  for (auto _ : state) benchmark::DoNotOptimize(source.Next());
  state.SetItemsProcessed(state.iterations());
}

void BM_GenerateNotes(benchmark::State& state) {
  RunNotes(state, SeedOfLength(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_GenerateNotes)->Arg(16)->Arg(4)->Arg(64);

void BM_GenerateNotes_WorstMeter(benchmark::State& state) { RunNotes(state, WorstMeter()); }
BENCHMARK(BM_GenerateNotes_WorstMeter);

}  // namespace
}  // namespace velk::bench

BENCHMARK_MAIN();

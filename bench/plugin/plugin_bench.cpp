// SPDX-License-Identifier: GPL-3.0-or-later
// velk_plugin_bench [seconds] [song.vel]: what the plugin costs, sixteen busy tracks at tempo 400
// (a tick of 37 ms, as the window plays it) at 48 kHz.
//  1. run() per cycle at 64 and 1024 frames, in a host (lilv, the build tree's bundle) that does
//     the worker's jobs after each cycle: median, p99 and worst by the steady clock (reading the
//     thread's CPU clock costs a system call, about a microsecond here, more than a quiet cycle
//     itself); only the plugin's run() is timed, not the host's work around it.
//  2. The window's player doing the same work: the transport's CPlayer on the output library,
//     playing into a device that plays nothing, in real time; its player thread's CPU per
//     second of music, against the plugin's run() and worker.
//  3. The worker's lead: the plugin's engine driven as the plugin drives it, a thread cycling
//     64 frames every 1.333 ms of wall time and a worker thread filling when it asks, as a
//     host's worker does; how far ahead of the cycle the laid events reach.
// The song is make_bench_song's unless one is given.

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/BusySong.h"
#include "composition/CompositionModel.h"
#include "files/CompositionFile.h"
#include "midi/MidiDevice.h"
#include "midi/MidiOutput.h"
#include "plugin/PluginEngine.h"
#include "tests/plugin/LilvHost.h"
#include "transport/Player.h"

namespace {

constexpr double kRate = 48000;
constexpr int kSpeedMs = 15000 / 400;  // tempo 400 as the window plays it
constexpr double kHostBpm = 15000.0 / kSpeedMs;

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double SteadyUs() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// --- The plugin's run(), timed ----------------------------------------------------------------
// The host's call that makes an instance is caught here: the instance gets a descriptor whose
// run() times the plugin's, so that the host's own reading and writing of the atom buffers is
// left out.
std::vector<double>* runTimes = nullptr;  // one per run(), microseconds
const LV2_Descriptor* pluginDescriptor = nullptr;
LV2_Descriptor timedDescriptor{};

void TimedRun(LV2_Handle handle, uint32_t frames) {
  const double t0 = SteadyUs();
  pluginDescriptor->run(handle, frames);
  const double t1 = SteadyUs();
  if (runTimes) runTimes->push_back(t1 - t0);
}

}  // namespace

extern "C" LilvInstance* lilv_plugin_instantiate(const LilvPlugin* plugin, double rate,
                                                 const LV2_Feature* const* features) {
  using Instantiate = LilvInstance* (*)(const LilvPlugin*, double, const LV2_Feature* const*);
  static const auto real =
      reinterpret_cast<Instantiate>(dlsym(RTLD_NEXT, "lilv_plugin_instantiate"));
  LilvInstance* instance = real(plugin, rate, features);
  if (instance) {
    pluginDescriptor = instance->lv2_descriptor;
    timedDescriptor = *pluginDescriptor;
    timedDescriptor.run = &TimedRun;
    instance->lv2_descriptor = &timedDescriptor;
  }
  return instance;
}

namespace {

using namespace velk;

// make_bench_song's composition, at the bench's speed.
std::string WriteBusySong(const std::string& path) {
  Composition c = BusySong();
  c.speed = kSpeedMs;
  const SaveResult r = SaveCompositionFile(path, c);
  if (!r.ok) std::fprintf(stderr, "%s: %s\n", path.c_str(), r.message.c_str());
  return r.ok ? path : "";
}

struct Cost {
  double p50 = 0, p99 = 0, worst = 0;
};
Cost CostOf(const std::vector<double>& v) {
  return {Percentile(v, 0.5), Percentile(v, 0.99), v.empty() ? 0 : *std::max_element(v.begin(), v.end())};
}

struct RunCost {
  uint32_t period = 0;
  Cost run;
  double runMsPerS = 0, workMsPerS = 0;  // a second of music
  size_t noteOns = 0;
  long works = 0;  // cycles whose worker jobs took over a microsecond: blocks laid
};

// seconds of music in cycles of period frames, the worker's jobs done after each run().
RunCost MeasureRun(const std::string& song, uint32_t period, double seconds) {
  RunCost cost;
  cost.period = period;
  LilvHost host(VELK_LV2_DIR, kRate, 1);
  if (!host.ready()) {
    std::fprintf(stderr, "the plugin did not load from %s\n", VELK_LV2_DIR);
    std::exit(1);
  }
  host.SetFile(song);
  host.SetTransport(false, kHostBpm);
  host.Cycle(period);  // loads the song
  host.SetTransport(true, kHostBpm);
  const auto cycles = static_cast<size_t>(seconds * kRate / period);
  std::vector<double> times;
  times.reserve(cycles);
  runTimes = &times;
  double work = 0;
  for (size_t i = 0; i < cycles; ++i) {
    host.Run(period);
    const double t0 = SteadyUs();
    host.DoWork();
    const double t1 = SteadyUs();
    work += t1 - t0;
    if (t1 - t0 > 1) ++cost.works;
    // The host keeps what came out; a cycle's worth at a time is enough to count it.
    for (const HostEvent& e : host.events())
      if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) ++cost.noteOns;
    host.events().clear();
  }
  runTimes = nullptr;
  cost.run = CostOf(times);
  double run = 0;
  for (double t : times) run += t;
  cost.runMsPerS = run / 1000 / seconds;
  cost.workMsPerS = work / 1000 / seconds;
  return cost;
}

// --- The window's player --------------------------------------------------------------------
struct PlayerCost {
  double msPerS = 0;  // the player thread's CPU a second of music
  double seconds = 0;
};

PlayerCost MeasurePlayer(const std::string& song, double seconds) {
  CompositionModel tracks;
  if (!tracks.Load(song).read) {
    std::fprintf(stderr, "cannot read %s\n", song.c_str());
    std::exit(1);
  }
  MidiOutputLibrary library(
      [](int, int*, std::string*) { return std::make_unique<SilentDevice>(SteadyClock()); });
  CPlayer player(library);
  player.Attach(&tracks);
  player.SetTempoFromSpeed(kSpeedMs);
  // Each refill on the player thread reads that thread's CPU clock: the first after a second
  // of play and the last give its CPU over the time between them.
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<bool> measuring{false};
  double firstCpu = -1, firstUs = 0, lastCpu = 0, lastUs = 0;
  player.SetFilledHook([&] {
    if (std::this_thread::get_id() == main || !measuring) return;
    const double cpu = ThreadCpuUs(), now = SteadyUs();
    if (firstCpu < 0) {
      firstCpu = cpu;
      firstUs = now;
    }
    lastCpu = cpu;
    lastUs = now;
  });
  player.Play(0, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  measuring = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  player.Stop();
  PlayerCost cost;
  cost.seconds = (lastUs - firstUs) / 1e6;
  if (cost.seconds > 0) cost.msPerS = (lastCpu - firstCpu) / 1000 / cost.seconds;
  return cost;
}

// --- The worker's lead ------------------------------------------------------------------------
struct Lead {
  double minMs = 0, medianMs = 0, worstFillMs = 0;
  double audioMsPerS = 0;   // the cycles' work on the audio thread (steady clock)
  double workerMsPerS = 0;  // the worker thread's CPU, its wake-ups included
  long cycles = 0, overruns = 0, emptyCycles = 0, fills = 0;
  bool fifo = false;
};

Lead MeasureLead(const std::string& song, double seconds) {
  std::vector<uint8_t> bytes;
  if (const std::string why = ReadCompositionFileBytes(song, &bytes); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", song.c_str(), why.c_str());
    std::exit(1);
  }
  PluginEngine engine;
  if (const std::string why = engine.Load(bytes); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", song.c_str(), why.c_str());
    std::exit(1);
  }
  engine.Start(1);
  engine.FillAhead();

  // The worker: woken through a semaphore, as a host's worker thread is; it answers by clearing
  // the flag, as the plugin's work_response does.
  sem_t wake;
  sem_init(&wake, 0, 0);
  std::atomic<bool> fillPending{false}, done{false};
  Lead lead;
  double workerCpu = 0;
  std::thread worker([&] {
    const double cpu0 = ThreadCpuUs();
    while (true) {
      sem_wait(&wake);
      if (done) break;
      const double t0 = SteadyUs();
      engine.FillAhead();
      lead.worstFillMs = std::max(lead.worstFillMs, (SteadyUs() - t0) / 1000);
      ++lead.fills;
      fillPending.store(false, std::memory_order_release);
    }
    workerCpu = ThreadCpuUs() - cpu0;
  });

  // The audio thread: a cycle every 64 frames of wall time, at real-time priority where the
  // machine allows it.
  const auto cycles = static_cast<long>(seconds * kRate / 64);
  std::vector<double> leads;
  leads.reserve(static_cast<size_t>(cycles));
  double audioUs = 0;
  std::thread audio([&] {
    sched_param param{};
    param.sched_priority = 70;
    lead.fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    std::array<FrameEvent, 512> out{};
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long i = 0; i < cycles; ++i) {
      next.tv_nsec += static_cast<long>(64 / kRate * 1e9);
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - next.tv_sec) * 1000000000L + (now.tv_nsec - next.tv_nsec) >
          static_cast<long>(64 / kRate * 1e9))
        ++lead.overruns;  // woke a whole cycle late
      const double t0 = SteadyUs();
      engine.Cycle(64, kRate, kSpeedMs, 100, out);
      const int64_t frames = engine.LeadFrames();
      leads.push_back(static_cast<double>(frames) / kRate * 1000);
      if (frames == 0) ++lead.emptyCycles;
      if (!fillPending.load(std::memory_order_acquire) && engine.WantsFill()) {
        fillPending.store(true, std::memory_order_relaxed);
        sem_post(&wake);
      }
      audioUs += SteadyUs() - t0;
    }
  });
  audio.join();
  done = true;
  sem_post(&wake);
  worker.join();
  sem_destroy(&wake);

  lead.cycles = cycles;
  lead.minMs = leads.empty() ? 0 : *std::min_element(leads.begin(), leads.end());
  lead.medianMs = Percentile(leads, 0.5);
  lead.audioMsPerS = audioUs / 1000 / seconds;
  lead.workerMsPerS = workerCpu / 1000 / seconds;
  return lead;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  std::string song = argc > 2 ? argv[2] : "";
  std::filesystem::path folder;
  if (song.empty()) {
    folder = std::filesystem::temp_directory_path() /
             ("velk-plugin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    song = WriteBusySong((folder / "busy.vel").string());
    if (song.empty()) return 1;
  }
  const double realSeconds = std::max(seconds / 2, 5.0);

  std::printf("plugin bench: %s, tempo 400 (%d ms a tick), %.0f Hz\n", song.c_str(), kSpeedMs,
              kRate);
  std::fflush(stdout);
  const RunCost small = MeasureRun(song, 64, seconds);
  const RunCost large = MeasureRun(song, 1024, seconds);
  std::printf("\nrun() per cycle, %.0f s of music (%zu note-ons), steady clock, in µs:\n",
              seconds, small.noteOns);
  std::printf("| period | median |    p99 |  worst | cycles | cycles with blocks laid |\n");
  std::printf("|-------:|-------:|-------:|-------:|-------:|------------------------:|\n");
  for (const RunCost* c : {&small, &large})
    std::printf("| %6u | %6.2f | %6.2f | %6.1f | %6zu | %23ld |\n", c->period, c->run.p50,
                c->run.p99, c->run.worst, static_cast<size_t>(seconds * kRate / c->period),
                c->works);
  std::fflush(stdout);

  const PlayerCost player = MeasurePlayer(song, realSeconds);
  const Lead lead = MeasureLead(song, realSeconds);
  std::printf("\nCPU a second of music, ms/s (10 ms/s is 1%% of a core); the window's player "
              "over %.1f s:\n", player.seconds);
  std::printf("| what                                                    |  ms/s | vs window |\n");
  std::printf("|---------------------------------------------------------|------:|----------:|\n");
  const auto row = [&](const char* what, double msPerS) {
    std::printf("| %-55s | %5.3f | %8.2fx |\n", what, msPerS,
                player.msPerS > 0 ? msPerS / player.msPerS : 0);
  };
  row("window's player thread, thread CPU (real time)", player.msPerS);
  row("plugin run() + worker, 64 frames (steady clock)", small.runMsPerS + small.workMsPerS);
  row("  of which run()", small.runMsPerS);
  row("  of which the worker's jobs", small.workMsPerS);
  row("plugin run() + worker, 1024 frames (steady clock)", large.runMsPerS + large.workMsPerS);
  row("engine paced in real time: cycles (steady clock)", lead.audioMsPerS);
  row("engine paced in real time: worker thread CPU", lead.workerMsPerS);

  std::printf("\nworker's lead, %.0f s paced in real time (64 frames every %.3f ms, %s):\n",
              realSeconds, 64 / kRate * 1000, lead.fifo ? "SCHED_FIFO" : "SCHED_OTHER");
  std::printf("| min lead ms | median lead ms | cycles | nothing ahead | late wakes | fills | "
              "worst fill ms |\n");
  std::printf("|------------:|---------------:|-------:|--------------:|-----------:|------:|"
              "--------------:|\n");
  std::printf("| %11.1f | %14.1f | %6ld | %13ld | %10ld | %5ld | %13.3f |\n", lead.minMs,
              lead.medianMs, lead.cycles, lead.emptyCycles, lead.overruns, lead.fills,
              lead.worstFillMs);
  if (!folder.empty()) std::filesystem::remove_all(folder);
  return 0;
}

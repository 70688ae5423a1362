// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One plugin instance's music: a composition played from its beginning, its blocks laid end to
// end as velk-render lays them, and each event put at the frame its tick falls on.
//
// Threads: two sides. Load, Start and FillAhead may allocate and run on one non-real-time thread
// (the host's worker); Cycle, WantsFill and StopNotes run on the audio thread and never
// allocate, lock or wait. Between them a single-producer, single-consumer ring of events.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/CompositionLimits.h"
#include "common/Random.h"
#include "composition/BlockLayer.h"
#include "composition/CompositionModel.h"
#include "transport/TimedMessage.h"

namespace velk {

// A MIDI message at a frame of the cycle.
struct FrameEvent {
  uint32_t frame;
  uint8_t bytes[3];
};

class PluginEngine {
 public:
  PluginEngine();
  ~PluginEngine();
  PluginEngine(const PluginEngine&) = delete;
  PluginEngine& operator=(const PluginEngine&) = delete;

  // --- Non-real-time side -------------------------------------------------------------------
  // Takes a composition from a .vel file's bytes; "" when done, else why not.
  std::string Load(std::span<const uint8_t> bytes);
  // Prepares the composition to play from its beginning with seed, in play mode (0, or
  // CPlayer::PLAY_SEED_ONLY); the programs come first. Before any Cycle.
  void Start(uint32_t seed, int mode = 0);
  // Lays blocks while the ring has room for one, or until playback runs out.
  void FillAhead();

  // --- Audio thread -------------------------------------------------------------------------
  // Whether the ring has run low enough that FillAhead should be called.
  bool WantsFill() const;
  // Plays a cycle of frames at rate, a tick lasting speedMs milliseconds (a change re-anchors
  // the timeline where this cycle starts), every note-on's velocity scaled by volume percent as
  // a track's volume scales it. A note fitted to another chord than the one played now is
  // fitted again to it. Writes at most out.size() events, in order; returns how many. Those that
  // do not fit wait for the next cycle.
  size_t Cycle(uint32_t frames, double rate, double speedMs, int volume,
               std::span<FrameEvent> out);
  // A note-off at frame for each note still sounding, as Stop sends them; returns how many.
  size_t StopNotes(uint32_t frame, std::span<FrameEvent> out);
  // Frames played since the start.
  int64_t position() const { return position_; }
  // How far ahead of the cycle to come the laid events reach, in frames at the last cycle's
  // tempo and rate: what the filling side has to spare (0 when nothing waits).
  int64_t LeadFrames() const;
  // The composition's own speed, milliseconds a tick.
  int speed() const { return model_.speed(); }
  // The chord played, which the generators fit new notes to and Cycle refits laid ones to. Any
  // thread: one atomic word.
  LiveChord& liveChord() { return model_.liveChord(); }

  static constexpr size_t kRingSize = 4096;

 private:
  struct Queued {
    TimedMessage message;
    int8_t track;
    CPlayer::NoteFit fit;
  };
  bool Push(const Queued& q);
  // The frame tick falls on.
  int64_t FrameOf(int64_t tick) const;

  // The instance's own random source: its generators draw from it (and are seeded into it) on
  // whatever thread the host runs the work on, so that instances never disturb each other.
  RandomState random_;
  CompositionModel model_;
  std::unique_ptr<BlockLayer> layer_;
  bool ranOut_ = false;

  std::unique_ptr<std::array<Queued, kRingSize>> ring_;
  std::atomic<uint64_t> written_{0};  // by the filling side
  std::atomic<uint64_t> read_{0};     // by the audio thread

  // Audio thread only.
  int64_t position_ = 0;
  double rate_ = 0, speedMs_ = 0;
  double anchorTick_ = 0;  // the tick at anchorFrame_, since the last change of tempo or rate
  int64_t anchorFrame_ = 0;
  // A track's notes never overlap: its one sounding note, as laid (written) and as played
  // after a refit, so that its note-off ends the pitch that sounds.
  struct Sounding {
    bool on = false;
    uint8_t status = 0, written = 0, played = 0;
  };
  std::array<Sounding, kMaxTracks> sounding_{};
};

}  // namespace velk

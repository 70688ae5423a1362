// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing along with VELK: what comes in on its MIDI inputs changes the composition through its
// model, as the window's controls do.
//  - Harmony from the keys: the notes held on the chord channel, or below the split key, are
//    recognised as a chord, which is in force at once (LiveChord) for every note generated from
//    then on; what was played can be written into the scales text.
//  - Seed capture: a phrase played while a track is armed becomes its seed, and the track carries
//    it on.
//  - MIDI learn: a controller or a key moves the control it was learned for, with pick-up.
//  - Sync: MIDI clock or JACK transport starts, stops and sets the tempo.
//  - Recording: notes played arrive in the recording on a track of their own.
//
// Threads: Take runs on VELK's input thread (one thread), and is the only call that may; it sets
// the live chord at once and queues the rest. Everything else runs on the model's owner thread:
// Apply, called often (every 10 or 20 ms) by the window, brings what was queued into the model
// and the transport.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "composition/CompositionModel.h"
#include "composition/ControlTarget.h"
#include "composition/TransportSource.h"
#include "midi/MidiInputMessage.h"
#include "midi/MidiOutput.h"

namespace velk {

class PerformanceRecording;

enum class HarmonyInput { kOff, kChannel, kSplit };
// The key a played chord's scale is taken from: its own (Am: A minor) or the composition's, as
// the harmony has it at that moment.
enum class ChordKey { kChord, kComposition };
enum class SyncSource { kInternal, kMidiClock, kJackTransport };

struct PlayAlongSettings {
  HarmonyInput harmonyInput = HarmonyInput::kOff;
  int harmonyChannel = 15;  // 0..15, for kChannel
  int splitKey = 60;        // for kSplit: notes below it make the chord
  bool latch = false;       // the chord stays after the keys are released
  ChordKey chordKey = ChordKey::kComposition;
  bool captureAnyChannel = true;  // seed capture takes every channel, else the track's own
  SyncSource sync = SyncSource::kInternal;
};

// What PlayAlong asks of the transport: the window's Play and Stop.
class PlayAlongTransport {
 public:
  virtual ~PlayAlongTransport() = default;
  virtual bool Playing() const = 0;
  // The console's Play: the composition from its beginning.
  virtual void Start() = 0;
  // The console's Stop: every note ends.
  virtual void Stop() = 0;
  // Goes on after a Stop from the clock, from the notes that had not sounded yet.
  virtual void Continue() = 0;
  // Where the music is as it sounds (for placing played notes in a recording).
  virtual SoundingPosition Sounding() const = 0;
};

class PlayAlong {
 public:
  PlayAlong(CompositionModel& model, PlayAlongTransport& transport);
  ~PlayAlong();
  PlayAlong(const PlayAlong&) = delete;
  PlayAlong& operator=(const PlayAlong&) = delete;

  // --- Input thread ---
  void Take(const MidiInputMessage& message);

  // --- Owner thread ---
  struct Applied {
    Messages messages;          // what to tell the user
    bool learned = false;       // a control was learned: mappings changed
    bool captured = false;      // a seed was captured (the armed track is disarmed)
    bool chordChanged = false;  // playedChordName() changed
  };
  // Brings what came in since the last call into the model and the transport. nowMs: the steady
  // clock (SteadyNowMs), which decides when a phrase has ended in a bar of silence.
  Applied Apply(double nowMs);

  PlayAlongSettings settings() const;
  void SetSettings(const PlayAlongSettings& settings);

  // Seed capture: arm track (-1: disarm). Disarming with a phrase played captures it.
  Messages Arm(int track);
  int armed() const;

  // The chord played, as the console names chords ("Am7"); "" when none is in force.
  std::string playedChordName() const;
  // What was played since the harmony input was turned on, or since the last write, as scales
  // text, made the composition's harmony (an undoable edit). "" when done, else why not (nothing
  // played).
  std::string WritePlayedHarmony();
  bool hasPlayedHarmony() const;

  // MIDI learn: the next controller moved or key pressed is learned for target.
  void Learn(const ControlTarget& target);
  void CancelLearn();
  std::optional<ControlTarget> learning() const;
  // Forgets what moves target.
  void Forget(const ControlTarget& target);
  void ForgetAll();
  // What moves target, as a tooltip names it ("Controller 21, channel 1"; "Key C4, channel 10");
  // "" when nothing does.
  std::string MappingName(const ControlTarget& target) const;
  // Every mapping, one line each, as the user's settings keep them and Controller Map lists them.
  std::vector<std::string> MappingLines() const;
  // Takes the lines MappingLines gave (lines it cannot read are skipped).
  void SetMappingLines(const std::vector<std::string>& lines);
  // The targets in mapping order, with their names: for the Controller Map list.
  std::vector<std::pair<ControlTarget, std::string>> Mappings() const;

  // Played notes go into recording (nullptr: none) on a track named "Input".
  void SetRecording(std::shared_ptr<PerformanceRecording> recording);

  // The transport followed when sync is kJackTransport (nullptr: none), polled by Apply. It must
  // outlive this or be replaced first.
  void SetTransportSource(TransportSource* source);
  // Messages lost because they came faster than Apply took them (the queue is bounded).
  uint64_t dropped() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velk

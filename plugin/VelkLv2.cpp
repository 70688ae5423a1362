// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 face of the plugin: ports, the host's transport, the composition file chosen through
// patch:Set, the session's state, and the worker that loads files and lays blocks so that run()
// never allocates, locks, waits or touches a file.

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "composition/ChordOfNotes.h"
#include "files/CompositionBytes.h"
#include "files/CompositionFile.h"
#include "midi/MidiBytes.h"
#include "transport/Player.h"

#include "plugin/PluginEngine.h"
#include "plugin/PluginUris.h"

namespace velk {
namespace {

enum Port : uint32_t {
  kControl, kMidiOut, kFollowHost, kTempo, kSeed, kVolume, kPlayMode, kFollowChords, kLatch
};

// What run() asks of the worker, and what the worker answers.
struct Work {
  enum Kind : uint32_t { kLoad, kFill, kFree, kSpare, kChordKey } kind;
  PluginEngine* engine;
  PluginEngine* spare = nullptr;  // answers to kLoad and kSpare
  uint32_t seed = 0;
  int32_t mode = 0;         // the play mode a new engine is made for
  uint32_t pathSize = 0;    // kLoad: the path's bytes follow
  uint32_t generation = 0;  // answers: the composition they were made for
  // kChordKey: a played message (status 0: none, the chord is only judged again) and whether
  // the chord stays when the keys are let go; follow false lets the chord go.
  uint8_t bytes[3] = {};
  bool latch = false;
  bool follow = true;
};
constexpr size_t kMaxPath = 4096;
// The longest step forward of a rolling host's frame taken for missed cycles, not a relocation.
constexpr double kMissedSeconds = 0.5;

struct Instance {
  LV2_URID_Map* map = nullptr;
  LV2_Worker_Schedule* schedule = nullptr;
  LV2_Log_Logger logger{};
  LV2_Atom_Forge forge{};
  struct {
    LV2_URID atomPath, atomFloat, atomDouble, atomInt, atomLong, atomObject, atomBlank,
        atomSequence, atomChunk, atomUrid, midiEvent, timePosition, timeSpeed, timeBpm, timeFrame,
        patchSet, patchProperty, patchValue, composition, compositionBytes, seed;
  } uri{};
  double rate = 48000;

  const LV2_Atom_Sequence* control = nullptr;
  LV2_Atom_Sequence* midiOut = nullptr;
  const float* followHost = nullptr;
  const float* tempo = nullptr;
  const float* seedPort = nullptr;
  const float* volume = nullptr;
  const float* playMode = nullptr;
  const float* followChords = nullptr;
  const float* latch = nullptr;

  PluginEngine* engine = nullptr;
  PluginEngine* retiring = nullptr;  // its notes end at the next cycle, then the worker frees it
  // The same composition waiting at its beginning, so that a relocation restarts it at once.
  PluginEngine* spare = nullptr;
  // Made by restore(), which runs while run() does not; the next run() takes them.
  PluginEngine* restored = nullptr;
  PluginEngine* restoredSpare = nullptr;
  bool fillPending = false;
  bool sparePending = false;
  // The seed and play mode the next start plays: the ports' when they change, the session's
  // when it is restored. The spare was made for spareSeed and spareMode; when they differ from
  // these, another is asked for.
  uint32_t seed = 1, portSeed = 0, spareSeed = 0;
  int mode = 0, portMode = 0, spareMode = 0;
  bool portsSeen = false;
  // A composition chosen while rolling waits in the spare for the next start.
  bool newWaiting = false;
  bool rolling = false;
  bool started = false;  // the transport went from stopped to rolling in this cycle
  double hostBpm = 120;
  bool frameKnown = false;
  int64_t hostFrame = 0;  // the host's frame at the start of the next cycle, as it told it
  bool jumped = false;

  // Bumped each time the composition changes: a spare made for an older one is dropped.
  std::atomic<uint32_t> generation{0};
  // The composition as loaded, for the session. The worker, save() and restore() only: never
  // run(), so the lock never holds up the audio thread.
  std::mutex sessionMutex;
  std::vector<uint8_t> sessionBytes;
  uint32_t sessionSeed = 1;

  // The chord played on the MIDI input, judged by the worker; run() hands it to the engines.
  LiveChord played;
  uint32_t playedSeen = 0;  // its generation as the engines last had it
  const PluginEngine* chordEngine = nullptr;
  const PluginEngine* chordSpare = nullptr;
  bool lastFollowChords = true, lastLatch = false;
  std::vector<int> heldKeys;  // the worker's: the chord keys held

  std::array<FrameEvent, 512> events{};
};

LV2_URID Map(Instance& self, const char* uri) { return self.map->map(self.map->handle, uri); }

double NumberOf(const Instance& self, const LV2_Atom* atom, double fallback) {
  if (!atom) return fallback;
  if (atom->type == self.uri.atomFloat) return reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
  if (atom->type == self.uri.atomDouble) return reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
  if (atom->type == self.uri.atomInt) return reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
  if (atom->type == self.uri.atomLong)
    return static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
  return fallback;
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
  auto* self = new (std::nothrow) Instance;
  if (!self) return nullptr;
  LV2_Log_Log* log = nullptr;
  for (int i = 0; features && features[i]; ++i) {
    if (!std::strcmp(features[i]->URI, LV2_URID__map))
      self->map = static_cast<LV2_URID_Map*>(features[i]->data);
    else if (!std::strcmp(features[i]->URI, LV2_WORKER__schedule))
      self->schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    else if (!std::strcmp(features[i]->URI, LV2_LOG__log))
      log = static_cast<LV2_Log_Log*>(features[i]->data);
  }
  if (!self->map || !self->schedule) {
    delete self;
    return nullptr;
  }
  lv2_log_logger_init(&self->logger, self->map, log);
  lv2_atom_forge_init(&self->forge, self->map);
  auto& u = self->uri;
  u.atomPath = Map(*self, LV2_ATOM__Path);
  u.atomFloat = Map(*self, LV2_ATOM__Float);
  u.atomDouble = Map(*self, LV2_ATOM__Double);
  u.atomInt = Map(*self, LV2_ATOM__Int);
  u.atomLong = Map(*self, LV2_ATOM__Long);
  u.atomObject = Map(*self, LV2_ATOM__Object);
  u.atomBlank = Map(*self, LV2_ATOM__Blank);
  u.atomSequence = Map(*self, LV2_ATOM__Sequence);
  u.atomChunk = Map(*self, LV2_ATOM__Chunk);
  u.atomUrid = Map(*self, LV2_ATOM__URID);
  u.midiEvent = Map(*self, LV2_MIDI__MidiEvent);
  u.timePosition = Map(*self, LV2_TIME__Position);
  u.timeSpeed = Map(*self, LV2_TIME__speed);
  u.timeBpm = Map(*self, LV2_TIME__beatsPerMinute);
  u.timeFrame = Map(*self, LV2_TIME__frame);
  u.patchSet = Map(*self, LV2_PATCH__Set);
  u.patchProperty = Map(*self, LV2_PATCH__property);
  u.patchValue = Map(*self, LV2_PATCH__value);
  u.composition = Map(*self, kCompositionUri);
  u.compositionBytes = Map(*self, kCompositionBytesUri);
  u.seed = Map(*self, kSeedUri);
  self->rate = rate;
  return self;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  auto* self = static_cast<Instance*>(handle);
  switch (port) {
    case kControl: self->control = static_cast<const LV2_Atom_Sequence*>(data); break;
    case kMidiOut: self->midiOut = static_cast<LV2_Atom_Sequence*>(data); break;
    case kFollowHost: self->followHost = static_cast<const float*>(data); break;
    case kTempo: self->tempo = static_cast<const float*>(data); break;
    case kSeed: self->seedPort = static_cast<const float*>(data); break;
    case kVolume: self->volume = static_cast<const float*>(data); break;
    case kPlayMode: self->playMode = static_cast<const float*>(data); break;
    case kFollowChords: self->followChords = static_cast<const float*>(data); break;
    case kLatch: self->latch = static_cast<const float*>(data); break;
    default: break;
  }
}

uint32_t SeedOf(const Instance& self) {
  const float seed = self.seedPort ? *self.seedPort : 1.0f;
  return static_cast<uint32_t>(std::clamp(seed, 0.0f, 16777215.0f));
}

// A toggle port; fallback when the host connected none.
bool On(const float* port, bool fallback) { return port ? *port >= 0.5f : fallback; }

int PlayModeOf(const Instance& self) {
  return On(self.playMode, false) ? CPlayer::PLAY_SEED_ONLY : 0;
}

void ScheduleLoad(Instance& self, const LV2_Atom* value) {
  if (!value || value->type != self.uri.atomPath || value->size == 0 || value->size > kMaxPath)
    return;
  // The host copies the message, so a buffer on the stack does: nothing is allocated here.
  std::array<char, sizeof(Work) + kMaxPath> message{};
  const Work work{Work::kLoad, nullptr, nullptr, self.seed, self.mode, value->size};
  std::memcpy(message.data(), &work, sizeof work);
  std::memcpy(message.data() + sizeof work, LV2_ATOM_BODY_CONST(value), value->size);
  self.schedule->schedule_work(self.schedule->handle, sizeof work + value->size, message.data());
}

void ScheduleChordKey(Instance& self, const uint8_t* bytes) {
  Work work{Work::kChordKey, nullptr};
  if (bytes) std::memcpy(work.bytes, bytes, 3);
  work.latch = On(self.latch, false);
  work.follow = On(self.followChords, true);
  self.schedule->schedule_work(self.schedule->handle, sizeof work, &work);
}

// A message played into the plugin: a note or the end of all notes goes to the worker, which
// reads the keys held as a chord.
void PlayedMessage(Instance& self, const uint8_t* bytes, uint32_t size) {
  if (size != 3 || !On(self.followChords, true)) return;
  const uint8_t kind = KindOf(bytes[0]);
  if (kind == kNoteOn || kind == kNoteOff ||
      (kind == kControlChange && (bytes[1] == kAllNotesOff || bytes[1] == kAllSoundOff)))
    ScheduleChordKey(self, bytes);
}

// Following chords turned off, or Latch turned off, lets a chord go (or judges it again).
void ChordSettings(Instance& self) {
  const bool follow = On(self.followChords, true), latch = On(self.latch, false);
  if (follow != self.lastFollowChords || latch != self.lastLatch) ScheduleChordKey(self, nullptr);
  self.lastFollowChords = follow;
  self.lastLatch = latch;
}

void ReadControl(Instance& self) {
  if (!self.control) return;
  LV2_ATOM_SEQUENCE_FOREACH(self.control, ev) {
    if (ev->body.type == self.uri.midiEvent) {
      PlayedMessage(self, static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body)),
                    ev->body.size);
      continue;
    }
    if (ev->body.type != self.uri.atomObject && ev->body.type != self.uri.atomBlank) continue;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
    if (object->body.otype == self.uri.timePosition) {
      const LV2_Atom *speed = nullptr, *bpm = nullptr, *frame = nullptr;
      lv2_atom_object_get(object, self.uri.timeSpeed, &speed, self.uri.timeBpm, &bpm,
                          self.uri.timeFrame, &frame, 0);
      if (speed) {
        const bool rolling = NumberOf(self, speed, 0) != 0;
        if (rolling && !self.rolling) self.started = true;
        self.rolling = rolling;
      }
      if (bpm) self.hostBpm = NumberOf(self, bpm, self.hostBpm);
      if (frame) {
        // A frame that does not follow on from the last is a relocation, rolling or not; but
        // a host that missed cycles while rolling (an xrun) moves on by a little, and the music
        // goes on from where it was rather than start over.
        const auto at = static_cast<int64_t>(NumberOf(self, frame, 0));
        const double ahead = static_cast<double>(at - self.hostFrame);
        const bool missedCycles = self.rolling && ahead > 0 && ahead <= self.rate * kMissedSeconds;
        if (self.frameKnown && at != self.hostFrame && !missedCycles) self.jumped = true;
        self.hostFrame = at;
        self.frameKnown = true;
      }
    } else if (object->body.otype == self.uri.patchSet) {
      const LV2_Atom *property = nullptr, *value = nullptr;
      lv2_atom_object_get(object, self.uri.patchProperty, &property, self.uri.patchValue, &value, 0);
      if (property && property->type == self.uri.atomUrid &&
          reinterpret_cast<const LV2_Atom_URID*>(property)->body == self.uri.composition)
        ScheduleLoad(self, value);
    }
  }
}

void Write(Instance& self, const FrameEvent* events, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FrameEvent& e = events[i];
    const uint32_t size = KindOf(e.bytes[0]) == kProgramChange ? 2 : 3;
    if (!lv2_atom_forge_frame_time(&self.forge, e.frame)) return;
    if (!lv2_atom_forge_atom(&self.forge, size, self.uri.midiEvent)) return;
    if (!lv2_atom_forge_write(&self.forge, e.bytes, size)) return;
  }
}

void ScheduleFree(Instance& self, PluginEngine* engine) {
  if (!engine) return;
  const Work work{Work::kFree, engine};
  self.schedule->schedule_work(self.schedule->handle, sizeof work, &work);
}

// engine plays from the next cycle on; the one it replaces ends its notes first.
void Adopt(Instance& self, PluginEngine* engine) {
  ScheduleFree(self, self.retiring);
  self.retiring = self.engine;
  self.engine = engine;
}

void ReplaceSpare(Instance& self, PluginEngine* spare) {
  ScheduleFree(self, self.spare);
  self.spare = spare;
}

// A spare made for the seed and play mode the ports give now.
void AskForSpare(Instance& self) {
  if (self.sparePending) return;
  const Work work{Work::kSpare, nullptr, nullptr, self.seed, self.mode};
  self.sparePending =
      self.schedule->schedule_work(self.schedule->handle, sizeof work, &work) == LV2_WORKER_SUCCESS;
  if (self.sparePending) {
    self.spareSeed = work.seed;
    self.spareMode = work.mode;
  }
}

// From the beginning, at once: the spare takes over. Without one (a second jump before the
// worker made the next) the plugin is silent until it comes.
void Restart(Instance& self) {
  self.newWaiting = false;
  if (!self.engine && !self.spare) return;
  Adopt(self, self.spare);
  self.spare = nullptr;
  AskForSpare(self);
}

// The engines fit their notes to the chord played, from the next note they lay and from the
// next note-on they play.
void ShareChord(Instance& self) {
  const uint32_t generation = self.played.generation();
  if (generation == self.playedSeen && self.engine == self.chordEngine &&
      self.spare == self.chordSpare)
    return;
  HarmonyEntry chord;
  const bool set = self.played.Get(&chord);
  for (PluginEngine* engine : {self.engine, self.spare}) {
    if (!engine) continue;
    if (set)
      engine->liveChord().Set(chord);
    else
      engine->liveChord().Clear();
  }
  self.playedSeen = generation;
  self.chordEngine = self.engine;
  self.chordSpare = self.spare;
}

// Only inside run(): the retiring engine's notes end here, then the worker frees it.
void EndRetiring(Instance& self) {
  if (!self.retiring) return;
  Write(self, self.events.data(), self.retiring->StopNotes(0, self.events));
  ScheduleFree(self, self.retiring);
  self.retiring = nullptr;
}

void Run(LV2_Handle handle, uint32_t frames) {
  auto* self = static_cast<Instance*>(handle);
  if (!self->midiOut) return;
  const uint32_t capacity = self->midiOut->atom.size;
  lv2_atom_forge_set_buffer(&self->forge, reinterpret_cast<uint8_t*>(self->midiOut), capacity);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_sequence_head(&self->forge, &frame, 0);

  // Seed and play mode count from the next start (a composition loaded now starts with them):
  // the spare waiting for it follows the ports.
  const uint32_t seed = SeedOf(*self);
  const int mode = PlayModeOf(*self);
  if (!self->portsSeen || seed != self->portSeed || mode != self->portMode) {
    self->seed = self->portSeed = seed;
    self->mode = self->portMode = mode;
    self->portsSeen = true;
  }
  ReadControl(*self);
  EndRetiring(*self);
  if (self->restored) {
    Adopt(*self, self->restored);
    ReplaceSpare(*self, self->restoredSpare);
    self->restored = self->restoredSpare = nullptr;
    EndRetiring(*self);
  }
  // A jump restarts; so does a start with a new composition waiting.
  if (self->jumped || (self->started && self->newWaiting)) {
    Restart(*self);
    EndRetiring(*self);
  }
  self->jumped = self->started = false;
  if (self->spare && !self->sparePending &&
      (self->seed != self->spareSeed || self->mode != self->spareMode))
    AskForSpare(*self);
  ChordSettings(*self);
  ShareChord(*self);
  if (PluginEngine* engine = self->engine) {
    if (self->rolling) {
      double speedMs = 0;
      if (On(self->followHost, true) && self->hostBpm > 0)
        speedMs = 15000.0 / self->hostBpm;
      else if (self->tempo)
        speedMs = 15000 / std::clamp(static_cast<int>(std::lround(*self->tempo)), 20, 400);
      const int volume = self->volume ? static_cast<int>(std::lround(*self->volume)) : 100;
      Write(*self, self->events.data(),
            engine->Cycle(frames, self->rate, speedMs, volume, self->events));
    } else {
      Write(*self, self->events.data(), engine->StopNotes(0, self->events));
    }
    if (!self->fillPending && engine->WantsFill()) {
      const Work work{Work::kFill, engine};
      if (self->schedule->schedule_work(self->schedule->handle, sizeof work, &work) ==
          LV2_WORKER_SUCCESS)
        self->fillPending = true;
    }
  }
  if (self->rolling) self->hostFrame += frames;
  lv2_atom_forge_pop(&self->forge, &frame);
}

// A new engine playing bytes from the beginning with seed, its first blocks laid; nullptr and
// why when the bytes are no composition.
PluginEngine* MakeEngine(std::span<const uint8_t> bytes, uint32_t seed, int mode,
                         std::string& why) {
  auto* engine = new PluginEngine;
  why = engine->Load(bytes);
  if (!why.empty()) {
    delete engine;
    return nullptr;
  }
  engine->Start(seed, mode);
  engine->FillAhead();
  return engine;
}

// Returns the composition's generation.
uint32_t KeepForSession(Instance& self, std::vector<uint8_t> bytes, uint32_t seed) {
  const std::lock_guard lock(self.sessionMutex);
  self.sessionBytes = std::move(bytes);
  self.sessionSeed = seed;
  return ++self.generation;
}

// The worker's side of the played chord: the keys held, read as a chord, put in force in the
// chord's own key; the last key let go without Latch, or following turned off, lets it go.
void ChordKeyMoved(Instance& self, const Work& work) {
  const uint8_t status = work.bytes[0], pitch = work.bytes[1], velocity = work.bytes[2];
  auto& held = self.heldKeys;
  if (!work.follow) {
    held.clear();
    self.played.Clear();
    return;
  }
  if (StartsNote(status, velocity)) {
    if (std::find(held.begin(), held.end(), pitch) == held.end()) held.push_back(pitch);
    if (const std::optional<PlayedChord> chord = ChordOfNotes(held))
      self.played.Set(ChordEntry(*chord, OwnKey(*chord)));
    return;
  }
  if (EndsNote(status, velocity)) {
    const auto it = std::find(held.begin(), held.end(), pitch);
    if (it == held.end()) return;  // a key never seen pressed
    held.erase(it);
  } else if (KindOf(status) == kControlChange) {
    held.clear();  // all notes off
  }
  // A key let up keeps the chord (releasing Am7 key by key is not C then Em) until the last.
  if (held.empty() && !work.latch) self.played.Clear();
}

LV2_Worker_Status DoWork(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                         LV2_Worker_Respond_Handle respondHandle, uint32_t size, const void* data) {
  auto* self = static_cast<Instance*>(handle);
  if (size < sizeof(Work)) return LV2_WORKER_ERR_UNKNOWN;
  Work work;
  std::memcpy(&work, data, sizeof work);
  switch (work.kind) {
    case Work::kLoad: {
      std::string path(static_cast<const char*>(data) + sizeof work,
                       std::min<size_t>(work.pathSize, size - sizeof work));
      path.resize(std::strlen(path.c_str()));  // the atom's body ends with a NUL
      std::vector<uint8_t> bytes;
      if (const std::string why = ReadCompositionFileBytes(path, &bytes); !why.empty()) {
        lv2_log_error(&self->logger, "VELK: %s: %s\n", path.c_str(), why.c_str());
        return LV2_WORKER_SUCCESS;
      }
      std::string why;
      PluginEngine* engine = MakeEngine(bytes, work.seed, work.mode, why);
      if (!engine) {
        lv2_log_error(&self->logger, "VELK: %s: %s\n", path.c_str(), why.c_str());
        return LV2_WORKER_SUCCESS;
      }
      PluginEngine* spare = MakeEngine(bytes, work.seed, work.mode, why);
      Work answer{Work::kLoad, engine, spare, work.seed, work.mode};
      answer.generation = KeepForSession(*self, std::move(bytes), work.seed);
      respond(respondHandle, sizeof answer, &answer);
      break;
    }
    case Work::kSpare: {
      std::vector<uint8_t> bytes;
      Work answer{Work::kSpare, nullptr, nullptr, work.seed, work.mode};
      {
        // The next start plays this seed: the session keeps it.
        const std::lock_guard lock(self->sessionMutex);
        bytes = self->sessionBytes;
        self->sessionSeed = work.seed;
        answer.generation = self->generation.load();
      }
      std::string why;
      answer.spare = MakeEngine(bytes, answer.seed, answer.mode, why);
      respond(respondHandle, sizeof answer, &answer);
      break;
    }
    case Work::kFill: {
      work.engine->FillAhead();
      respond(respondHandle, sizeof work, &work);
      break;
    }
    case Work::kFree: delete work.engine; break;
    case Work::kChordKey: ChordKeyMoved(*self, work); break;
  }
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data) {
  auto* self = static_cast<Instance*>(handle);
  if (size < sizeof(Work)) return LV2_WORKER_ERR_UNKNOWN;
  Work work;
  std::memcpy(&work, data, sizeof work);
  if (work.kind == Work::kFill) {
    self->fillPending = false;
  } else if (work.kind == Work::kLoad) {
    if (self->engine && self->rolling) {
      // The music playing goes on; the new composition waits for the next start.
      ScheduleFree(*self, work.engine);
      self->newWaiting = true;
    } else {
      Adopt(*self, work.engine);
    }
    ReplaceSpare(*self, work.spare);
    self->spareSeed = work.seed;
    self->spareMode = work.mode;
  } else if (work.kind == Work::kSpare) {
    self->sparePending = false;
    if (work.generation != self->generation.load()) {
      ScheduleFree(*self, work.spare);  // made for a composition since replaced
    } else if (!self->engine) {         // a relocation is waiting for it
      Adopt(*self, work.spare);
      AskForSpare(*self);
    } else {
      ReplaceSpare(*self, work.spare);
    }
  }
  return LV2_WORKER_SUCCESS;
}

void Cleanup(LV2_Handle handle) {
  auto* self = static_cast<Instance*>(handle);
  // The host has stopped the worker by now.
  delete self->engine;
  delete self->retiring;
  delete self->spare;
  delete self->restored;
  delete self->restoredSpare;
  delete self;
}

// --- The session ---------------------------------------------------------------------------
// Any thread, even while run() runs: only what the worker keeps for the session is read.
LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t, const LV2_Feature* const*) {
  auto* self = static_cast<Instance*>(handle);
  const std::lock_guard lock(self->sessionMutex);
  if (self->sessionBytes.empty()) return LV2_STATE_SUCCESS;
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  const auto seed = static_cast<int32_t>(self->sessionSeed);
  LV2_State_Status status = store(state, self->uri.compositionBytes, self->sessionBytes.data(),
                                  self->sessionBytes.size(), self->uri.atomChunk, flags);
  if (status == LV2_STATE_SUCCESS)
    status = store(state, self->uri.seed, &seed, sizeof seed, self->uri.atomInt, flags);
  return status;
}

// Not a thread-safe restore: the host calls it while run() does not run, so the engines made
// here are handed over through plain fields and the next run() adopts them.
LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
  auto* self = static_cast<Instance*>(handle);
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* value = retrieve(state, self->uri.compositionBytes, &size, &type, &flags);
  if (!value || type != self->uri.atomChunk) return LV2_STATE_SUCCESS;  // nothing was loaded
  const std::span bytes(static_cast<const uint8_t*>(value), size);
  uint32_t seed = SeedOf(*self);
  const void* seedValue = retrieve(state, self->uri.seed, &size, &type, &flags);
  if (seedValue && type == self->uri.atomInt && size == sizeof(int32_t))
    seed = static_cast<uint32_t>(*static_cast<const int32_t*>(seedValue));
  const int mode = PlayModeOf(*self);
  std::string why;
  PluginEngine* engine = MakeEngine(bytes, seed, mode, why);
  if (!engine) {
    lv2_log_error(&self->logger, "VELK: the session's composition: %s\n", why.c_str());
    return LV2_STATE_ERR_UNKNOWN;
  }
  delete self->restored;  // never seen by run() or the worker
  delete self->restoredSpare;
  self->restored = engine;
  self->restoredSpare = MakeEngine(bytes, seed, mode, why);
  // The session's seed plays from every start until the Seed port is moved.
  self->seed = self->spareSeed = seed;
  self->mode = self->spareMode = mode;
  self->portSeed = SeedOf(*self);
  self->portMode = mode;
  self->portsSeen = true;
  KeepForSession(*self, {bytes.begin(), bytes.end()}, seed);
  return LV2_STATE_SUCCESS;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker{DoWork, WorkResponse, nullptr};
  static const LV2_State_Interface state{Save, Restore};
  if (!std::strcmp(uri, LV2_WORKER__interface)) return &worker;
  if (!std::strcmp(uri, LV2_STATE__interface)) return &state;
  return nullptr;
}

const LV2_Descriptor kDescriptor{kPluginUri, Instantiate, ConnectPort, nullptr, Run,
                                 nullptr,    Cleanup,     ExtensionData};

}  // namespace
}  // namespace velk

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &velk::kDescriptor : nullptr;
}

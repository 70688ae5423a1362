// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 face of the plugin: ports, the host's transport, the composition file chosen through
// patch:Set, and the worker that loads files and lays blocks so that run() never allocates,
// locks, waits or touches a file.

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "plugin/PluginEngine.h"
#include "plugin/PluginUris.h"

namespace velk {
namespace {

enum Port : uint32_t { kControl, kMidiOut, kFollowHost, kTempo, kSeed };

// What run() asks of the worker, and what the worker answers.
struct Work {
  enum Kind : uint32_t { kLoad, kFill, kFree } kind;
  PluginEngine* engine;
  uint32_t seed;
  uint32_t pathSize;  // kLoad: the path's bytes follow
};
constexpr size_t kMaxPath = 4096;

struct Instance {
  LV2_URID_Map* map = nullptr;
  LV2_Worker_Schedule* schedule = nullptr;
  LV2_Log_Logger logger{};
  LV2_Atom_Forge forge{};
  struct {
    LV2_URID atomPath, atomFloat, atomDouble, atomInt, atomLong, atomObject, atomBlank,
        atomSequence, midiEvent, timePosition, timeSpeed, timeBpm, patchSet, patchProperty,
        patchValue, composition;
  } uri{};
  double rate = 48000;

  const LV2_Atom_Sequence* control = nullptr;
  LV2_Atom_Sequence* midiOut = nullptr;
  const float* followHost = nullptr;
  const float* tempo = nullptr;
  const float* seed = nullptr;

  PluginEngine* engine = nullptr;
  PluginEngine* retiring = nullptr;  // its notes end at the next cycle, then the worker frees it
  bool fillPending = false;
  bool rolling = false;
  double hostBpm = 120;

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
  u.midiEvent = Map(*self, LV2_MIDI__MidiEvent);
  u.timePosition = Map(*self, LV2_TIME__Position);
  u.timeSpeed = Map(*self, LV2_TIME__speed);
  u.timeBpm = Map(*self, LV2_TIME__beatsPerMinute);
  u.patchSet = Map(*self, LV2_PATCH__Set);
  u.patchProperty = Map(*self, LV2_PATCH__property);
  u.patchValue = Map(*self, LV2_PATCH__value);
  u.composition = Map(*self, kCompositionUri);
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
    case kSeed: self->seed = static_cast<const float*>(data); break;
    default: break;
  }
}

uint32_t SeedOf(const Instance& self) {
  const float seed = self.seed ? *self.seed : 1.0f;
  return static_cast<uint32_t>(std::clamp(seed, 0.0f, 16777215.0f));
}

void ScheduleLoad(Instance& self, const LV2_Atom* value) {
  if (!value || value->type != self.uri.atomPath || value->size == 0 || value->size > kMaxPath)
    return;
  // The host copies the message, so a buffer on the stack does: nothing is allocated here.
  std::array<char, sizeof(Work) + kMaxPath> message{};
  const Work work{Work::kLoad, nullptr, SeedOf(self), value->size};
  std::memcpy(message.data(), &work, sizeof work);
  std::memcpy(message.data() + sizeof work, LV2_ATOM_BODY_CONST(value), value->size);
  self.schedule->schedule_work(self.schedule->handle, sizeof work + value->size, message.data());
}

void ReadControl(Instance& self) {
  if (!self.control) return;
  LV2_ATOM_SEQUENCE_FOREACH(self.control, ev) {
    if (ev->body.type != self.uri.atomObject && ev->body.type != self.uri.atomBlank) continue;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
    if (object->body.otype == self.uri.timePosition) {
      const LV2_Atom *speed = nullptr, *bpm = nullptr;
      lv2_atom_object_get(object, self.uri.timeSpeed, &speed, self.uri.timeBpm, &bpm, 0);
      if (speed) self.rolling = NumberOf(self, speed, 0) != 0;
      if (bpm) self.hostBpm = NumberOf(self, bpm, self.hostBpm);
    } else if (object->body.otype == self.uri.patchSet) {
      const LV2_Atom *property = nullptr, *value = nullptr;
      lv2_atom_object_get(object, self.uri.patchProperty, &property, self.uri.patchValue, &value, 0);
      if (property && property->type == self.map->map(self.map->handle, LV2_ATOM__URID) &&
          reinterpret_cast<const LV2_Atom_URID*>(property)->body == self.uri.composition)
        ScheduleLoad(self, value);
    }
  }
}

void Write(Instance& self, const FrameEvent* events, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FrameEvent& e = events[i];
    const uint32_t size = (e.bytes[0] & 0xF0) == 0xC0 ? 2 : 3;
    if (!lv2_atom_forge_frame_time(&self.forge, e.frame)) return;
    if (!lv2_atom_forge_atom(&self.forge, size, self.uri.midiEvent)) return;
    if (!lv2_atom_forge_write(&self.forge, e.bytes, size)) return;
  }
}

void Run(LV2_Handle handle, uint32_t frames) {
  auto* self = static_cast<Instance*>(handle);
  if (!self->midiOut) return;
  const uint32_t capacity = self->midiOut->atom.size;
  lv2_atom_forge_set_buffer(&self->forge, reinterpret_cast<uint8_t*>(self->midiOut), capacity);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_sequence_head(&self->forge, &frame, 0);

  ReadControl(*self);
  if (self->retiring) {
    Write(*self, self->events.data(), self->retiring->StopNotes(0, self->events));
    const Work work{Work::kFree, self->retiring, 0, 0};
    self->schedule->schedule_work(self->schedule->handle, sizeof work, &work);
    self->retiring = nullptr;
  }
  if (PluginEngine* engine = self->engine) {
    if (self->rolling) {
      const bool follow = !self->followHost || *self->followHost >= 0.5f;
      double speedMs = 0;
      if (follow && self->hostBpm > 0)
        speedMs = 15000.0 / self->hostBpm;
      else if (self->tempo)
        speedMs = 15000 / std::clamp(static_cast<int>(std::lround(*self->tempo)), 20, 400);
      Write(*self, self->events.data(), engine->Cycle(frames, self->rate, speedMs, self->events));
    } else {
      Write(*self, self->events.data(), engine->StopNotes(0, self->events));
    }
    if (!self->fillPending && engine->WantsFill()) {
      const Work work{Work::kFill, engine, 0, 0};
      if (self->schedule->schedule_work(self->schedule->handle, sizeof work, &work) ==
          LV2_WORKER_SUCCESS)
        self->fillPending = true;
    }
  }
  lv2_atom_forge_pop(&self->forge, &frame);
}

LV2_Worker_Status DoWork(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                         LV2_Worker_Respond_Handle respondHandle, uint32_t size, const void* data) {
  auto* self = static_cast<Instance*>(handle);
  if (size < sizeof(Work)) return LV2_WORKER_ERR_UNKNOWN;
  Work work;
  std::memcpy(&work, data, sizeof work);
  switch (work.kind) {
    case Work::kLoad: {
      const std::string path(static_cast<const char*>(data) + sizeof work,
                             std::min<size_t>(work.pathSize, size - sizeof work));
      auto* engine = new PluginEngine;
      const std::string why = engine->Load(path.c_str());  // the atom's body ends with a NUL
      if (!why.empty()) {
        lv2_log_error(&self->logger, "VELK: %s\n", why.c_str());
        delete engine;
        return LV2_WORKER_SUCCESS;
      }
      engine->Start(work.seed);
      engine->FillAhead();
      const Work answer{Work::kLoad, engine, 0, 0};
      respond(respondHandle, sizeof answer, &answer);
      break;
    }
    case Work::kFill: {
      work.engine->FillAhead();
      respond(respondHandle, sizeof work, &work);
      break;
    }
    case Work::kFree: delete work.engine; break;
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
    if (self->retiring) {  // two loads answered before a cycle: the older never played
      const Work free{Work::kFree, self->retiring, 0, 0};
      self->schedule->schedule_work(self->schedule->handle, sizeof free, &free);
    }
    self->retiring = self->engine;
    self->engine = work.engine;
  }
  return LV2_WORKER_SUCCESS;
}

void Cleanup(LV2_Handle handle) {
  auto* self = static_cast<Instance*>(handle);
  // The host has stopped the worker by now.
  delete self->engine;
  delete self->retiring;
  delete self;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker{DoWork, WorkResponse, nullptr};
  if (!std::strcmp(uri, LV2_WORKER__interface)) return &worker;
  return nullptr;
}

const LV2_Descriptor kDescriptor{kPluginUri, Instantiate, ConnectPort, nullptr, Run,
                                 nullptr,    Cleanup,     ExtensionData};

}  // namespace
}  // namespace velk

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &velk::kDescriptor : nullptr;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/plugin/LilvHost.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plugin/PluginUris.h"

namespace velk {

// The bundle folder goes into LV2_PATH before the world loads, so lilv_world_load_all finds the
// plugin there. Each early return leaves instance_ or worker_ null, so ready() reports false.
LilvHost::LilvHost(const char* bundleDir, double rate, uint32_t seed) : rate_(rate) {
  setenv("LV2_PATH", bundleDir, 1);
  world_ = lilv_world_new();
  lilv_world_load_all(world_);
  LilvNode* uri = lilv_new_uri(world_, kPluginUri);
  plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
  lilv_node_free(uri);
  if (!plugin_) return;
  // Each callback carries this as its handle, and the static functions below cast it back. These
  // must be filled before instantiation, because features_ points at mapFeature_ and
  // scheduleFeature_.
  map_ = {this, &LilvHost::Map};
  unmap_ = {this, &LilvHost::Unmap};
  schedule_ = {this, &LilvHost::Schedule};
  mapFeature_ = {LV2_URID__map, &map_};
  scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
  instance_ = lilv_plugin_instantiate(plugin_, rate, features_);
  if (!instance_) return;
  worker_ = static_cast<const LV2_Worker_Interface*>(
      lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
  // The forge takes its URIDs from this host's Map, so types in the input sequence match those the
  // plugin maps.
  lv2_atom_forge_init(&forge_, &map_);
  // The buffers are sized before ConnectPorts hands their data() pointers to the plugin. Resizing
  // them afterwards would move the memory the ports point at.
  in_.resize(8192);
  out_.resize(65536);
  ConnectPorts();
  // This must come after ConnectPorts, which fills symbols_; otherwise SetControl would find no
  // "seed" and return false.
  SetControl("seed", static_cast<float>(seed));
  lilv_instance_activate(instance_);
}

// The instance is deactivated before it is freed, and the world goes last because the plugin came
// from it.
LilvHost::~LilvHost() {
  if (instance_) {
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  lilv_world_free(world_);
}

// The atom input and output by their class, every control port to a value of its own at its
// default.
void LilvHost::ConnectPorts() {
  // controls_ gets one float per port before any port is connected to an element of it, and it is
  // never resized afterwards. This keeps the connected pointers valid.
  const uint32_t count = lilv_plugin_get_num_ports(plugin_);
  controls_.assign(count, 0.0f);
  std::vector<float> defaults(count);
  lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
  LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
  LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
  LilvNode* atom = lilv_new_uri(world_, LV2_ATOM__AtomPort);
  for (uint32_t i = 0; i < count; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    const bool in = lilv_port_is_a(plugin_, port, input);
    if (lilv_port_is_a(plugin_, port, atom)) {
      // Every atom input port shares in_, and every atom output port shares out_.
      lilv_instance_connect_port(instance_, i, in ? in_.data() : out_.data());
    } else if (lilv_port_is_a(plugin_, port, control)) {
      // A port without a default reads NaN and starts at 0.
      controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      symbols_[lilv_node_as_string(lilv_port_get_symbol(plugin_, port))] = i;
      lilv_instance_connect_port(instance_, i, &controls_[i]);
    }
  }
  lilv_node_free(input);
  lilv_node_free(control);
  lilv_node_free(atom);
}

// The value lands in the float the port is connected to, so the plugin reads it on the next run.
bool LilvHost::SetControl(const std::string& symbol, float value) {
  const auto it = symbols_.find(symbol);
  if (it == symbols_.end()) return false;
  controls_[it->second] = value;
  return true;
}

// sendPosition_ makes the next WriteInput send a time:Position object.
void LilvHost::SetTransport(bool rolling, double bpm) {
  rolling_ = rolling;
  bpm_ = bpm;
  sendPosition_ = true;
}

void LilvHost::Locate(int64_t frame) {
  hostFrame_ = frame;
  sendPosition_ = true;
}

void LilvHost::PlayMidi(std::vector<uint8_t> bytes, uint32_t frame) {
  midiIn_.push_back({frame, std::move(bytes)});
}

// PortValue supplies the control ports' values. A null text gives an empty string.
std::string LilvHost::SaveState() {
  LilvState* state =
      lilv_state_new_from_instance(plugin_, instance_, &map_, nullptr, nullptr, nullptr, nullptr,
                                   &LilvHost::PortValue, this, 0, features_);
  char* text = lilv_state_to_string(world_, &map_, &unmap_, state, "urn:velk:test:state", nullptr);
  std::string saved = text ? text : "";
  lilv_free(text);
  lilv_state_free(state);
  return saved;
}

bool LilvHost::RestoreState(const std::string& saved) {
  LilvState* state = lilv_state_new_from_string(world_, &map_, saved.c_str());
  // A string lilv cannot parse gives false and touches nothing.
  if (!state) return false;
  lilv_state_restore(state, instance_, nullptr, nullptr, 0, features_);
  lilv_state_free(state);
  return true;
}

void LilvHost::Cycle(uint32_t frames) {
  // Work scheduled during run() and its responses are both handled before the next cycle starts.
  Run(frames);
  DoWork();
}

void LilvHost::Run(uint32_t frames) {
  WriteInput();
  auto* out = reinterpret_cast<LV2_Atom_Sequence*>(out_.data());
  // Type 0 with the buffer's capacity as size tells the plugin how much room it has to write
  // output.
  out->atom.type = 0;
  out->atom.size = static_cast<uint32_t>(out_.size() - sizeof(LV2_Atom));
  lilv_instance_run(instance_, frames);
  ReadOutput(frames);
}

// Only MIDI events are kept, with times offset by position_. For example, after two 256-frame
// cycles, an event at frame 10 is recorded at 522. hostFrame_ advances only while rolling.
void LilvHost::ReadOutput(uint32_t frames) {
  auto* out = reinterpret_cast<LV2_Atom_Sequence*>(out_.data());
  LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
    if (ev->body.type != Map(LV2_MIDI__MidiEvent)) continue;
    const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
    events_.push_back({position_ + ev->time.frames, {bytes, bytes + ev->body.size}});
  }
  position_ += frames;
  if (rolling_) hostFrame_ += frames;
}

void LilvHost::DoWork() {
  // work_ is swapped out first, so work scheduled during work() waits for the next DoWork.
  // Responses are delivered only after all the work has run. This needs worker_, as ready()
  // checks.
  std::vector<std::vector<uint8_t>> work;
  work.swap(work_);
  for (const auto& w : work)
    worker_->work(lilv_instance_get_handle(instance_), &LilvHost::Respond, this,
                  static_cast<uint32_t>(w.size()), w.data());
  std::vector<std::vector<uint8_t>> responses;
  responses.swap(responses_);
  for (const auto& r : responses)
    worker_->work_response(lilv_instance_get_handle(instance_), static_cast<uint32_t>(r.size()),
                           r.data());
}

// URIDs count from 1 in the order URIs are first asked for: the first new URI gets 1, the next 2,
// and a repeated URI returns its old id. uris_[id - 1] holds each string, which Unmap relies on.
LV2_URID LilvHost::Map(const char* uri) {
  auto [it, added] = urids_.try_emplace(uri, static_cast<LV2_URID>(urids_.size() + 1));
  if (added) uris_.push_back(uri);
  return it->second;
}

LV2_URID LilvHost::Map(LV2_URID_Map_Handle handle, const char* uri) {
  return static_cast<LilvHost*>(handle)->Map(uri);
}

const char* LilvHost::Unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
  const auto& uris = static_cast<LilvHost*>(handle)->uris_;
  // 0 and ids never handed out give null.
  return urid > 0 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

const void* LilvHost::PortValue(const char* symbol, void* handle, uint32_t* size,
                                uint32_t* type) {
  auto* host = static_cast<LilvHost*>(handle);
  const auto it = host->symbols_.find(symbol);
  // An unknown symbol leaves that port out of the saved state; the others are saved as float atoms
  // pointing into controls_.
  if (it == host->symbols_.end()) return nullptr;
  *size = sizeof(float);
  *type = host->Map(LV2_ATOM__Float);
  return &host->controls_[it->second];
}

LV2_Worker_Status LilvHost::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                     const void* data) {
  auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied because data may not outlive the call. Scheduling always reports success.
  static_cast<LilvHost*>(handle)->work_.emplace_back(bytes, bytes + size);
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status LilvHost::Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                    const void* data) {
  auto* bytes = static_cast<const uint8_t*>(data);
  static_cast<LilvHost*>(handle)->responses_.emplace_back(bytes, bytes + size);
  return LV2_WORKER_SUCCESS;
}

void LilvHost::WriteInput() {
  // The sequence is rewritten from the buffer's start each cycle. Its order is the position
  // object, then the file, then the MIDI, all but the MIDI at frame 0.
  lv2_atom_forge_set_buffer(&forge_, in_.data(), in_.size());
  LV2_Atom_Forge_Frame seq;
  lv2_atom_forge_sequence_head(&forge_, &seq, 0);
  if (sendPosition_) {
    LV2_Atom_Forge_Frame obj;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &obj, 0, Map(LV2_TIME__Position));
    lv2_atom_forge_key(&forge_, Map(LV2_TIME__speed));
    lv2_atom_forge_float(&forge_, rolling_ ? 1.0f : 0.0f);
    lv2_atom_forge_key(&forge_, Map(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge_, static_cast<float>(bpm_));
    lv2_atom_forge_key(&forge_, Map(LV2_TIME__frame));
    lv2_atom_forge_long(&forge_, hostFrame_);
    lv2_atom_forge_pop(&forge_, &obj);
    sendPosition_ = false;
  }
  if (!file_.empty()) {
    LV2_Atom_Forge_Frame obj;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &obj, 0, Map(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge_, Map(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge_, Map(kCompositionUri));
    lv2_atom_forge_key(&forge_, Map(LV2_PATCH__value));
    // The size counts the terminating null.
    lv2_atom_forge_path(&forge_, file_.c_str(), static_cast<uint32_t>(file_.size() + 1));
    lv2_atom_forge_pop(&forge_, &obj);
    file_.clear();
  }
  // Events of a sequence come in order of their frames.
  std::stable_sort(midiIn_.begin(), midiIn_.end(),
                   [](const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });
  for (const HostEvent& e : midiIn_) {
    lv2_atom_forge_frame_time(&forge_, e.frame);
    lv2_atom_forge_atom(&forge_, static_cast<uint32_t>(e.bytes.size()), Map(LV2_MIDI__MidiEvent));
    lv2_atom_forge_write(&forge_, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
  }
  // Played MIDI, the file and the position are each sent in one cycle only.
  midiIn_.clear();
  lv2_atom_forge_pop(&forge_, &seq);
}

}  // namespace velk

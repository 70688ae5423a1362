// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A minimal LV2 host for the plugin, loaded from the build tree's bundle through lilv: URIDs, a
// worker run after each cycle (as a host without a worker thread runs it), atom buffers, the
// host's transport, played MIDI and the composition file on the atom input, every control port
// at its default until set, and the state saved and restored as a host keeps a session.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velk {

struct HostEvent {
  int64_t frame;
  std::vector<uint8_t> bytes;
};

class LilvHost {
 public:
  // bundleDir: a folder holding velk.lv2 (LV2_PATH is set to it).
  LilvHost(const char* bundleDir, double rate, uint32_t seed);
  ~LilvHost();
  LilvHost(const LilvHost&) = delete;
  LilvHost& operator=(const LilvHost&) = delete;
  bool ready() const { return instance_ && worker_; }

  // The next cycle's input: the composition file, the transport, MIDI played at a frame of it.
  void SetFile(const std::string& path) { file_ = path; }
  void SetTransport(bool rolling, double bpm);
  // Moves the host's transport to frame, as a relocation does.
  void Locate(int64_t frame);
  void PlayMidi(std::vector<uint8_t> bytes, uint32_t frame = 0);
  // A control port by its symbol ("tempo", "volume"...); false when the plugin has none.
  bool SetControl(const std::string& symbol, float value);

  // The instance's state as the host writes it into a session, and back.
  std::string SaveState();
  bool RestoreState(const std::string& saved);

  // Runs a cycle, then its work; the output's events at frames counted from the first cycle.
  void Cycle(uint32_t frames);
  // The two halves of a cycle, for measuring run() alone.
  void Run(uint32_t frames);
  void DoWork();

  std::vector<HostEvent>& events() { return events_; }
  int64_t position() const { return position_; }
  // The host's transport frame the next cycle starts at.
  int64_t hostFrame() const { return hostFrame_; }
  LV2_URID Map(const char* uri);

 private:
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri);
  static const char* Unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid);
  static const void* PortValue(const char* symbol, void* handle, uint32_t* size, uint32_t* type);
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data);
  void ConnectPorts();
  void WriteInput();
  void ReadOutput(uint32_t frames);

  double rate_;
  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;
  std::map<std::string, LV2_URID> urids_;
  std::vector<std::string> uris_;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
  LV2_Worker_Schedule schedule_{};
  LV2_Feature mapFeature_{}, scheduleFeature_{};
  const LV2_Feature* features_[3] = {&mapFeature_, &scheduleFeature_, nullptr};
  LV2_Atom_Forge forge_{};
  std::vector<uint8_t> in_, out_;
  std::vector<float> controls_;            // by port index
  std::map<std::string, uint32_t> symbols_;  // control ports' symbols
  std::string file_;
  bool rolling_ = false, sendPosition_ = false;
  double bpm_ = 120;
  int64_t hostFrame_ = 0;
  std::vector<HostEvent> midiIn_;
  std::vector<std::vector<uint8_t>> work_, responses_;
  std::vector<HostEvent> events_;
  int64_t position_ = 0;
};

}  // namespace velk

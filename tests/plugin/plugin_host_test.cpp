// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin in a host: loaded from the build tree's bundle through lilv, fed the host's
// transport and a composition file, its MIDI output compared with velk-render's song; its state
// saved as a host saves a session and restored into a fresh instance.

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "plugin/PluginUris.h"
#include "tools/velk-render/HeadlessComposition.h"

namespace velk {
namespace {

struct Event {
  int64_t frame;
  std::vector<uint8_t> bytes;
};

// A minimal host: URIDs, a worker run at the end of each cycle (as a host without a worker
// thread runs it), atom buffers.
class Host {
 public:
  Host(double rate, uint32_t seed) : rate_(rate), seed_(static_cast<float>(seed)) {
    setenv("LV2_PATH", VELK_LV2_DIR, 1);
    world_ = lilv_world_new();
    lilv_world_load_all(world_);
    LilvNode* uri = lilv_new_uri(world_, kPluginUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    if (!plugin_) return;
    map_ = {this, &Host::Map};
    unmap_ = {this, &Host::Unmap};
    schedule_ = {this, &Host::Schedule};
    mapFeature_ = {LV2_URID__map, &map_};
    scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
    instance_ = lilv_plugin_instantiate(plugin_, rate, features_);
    if (!instance_) return;
    worker_ = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    lv2_atom_forge_init(&forge_, &map_);
    in_.resize(8192);
    out_.resize(65536);
    lilv_instance_connect_port(instance_, 0, in_.data());
    lilv_instance_connect_port(instance_, 1, out_.data());
    lilv_instance_connect_port(instance_, 2, &follow_);
    lilv_instance_connect_port(instance_, 3, &tempo_);
    lilv_instance_connect_port(instance_, 4, &seed_);
    lilv_instance_activate(instance_);
  }
  ~Host() {
    if (instance_) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
  }
  bool ready() const { return instance_ && worker_; }

  // The next cycle's input: the composition file, the transport.
  void SetFile(const std::string& path) { file_ = path; }
  void SetTransport(bool rolling, double bpm) {
    rolling_ = rolling;
    bpm_ = bpm;
    sendPosition_ = true;
  }
  // Moves the host's transport to frame, as a relocation does.
  void Locate(int64_t frame) {
    hostFrame_ = frame;
    sendPosition_ = true;
  }

  // The instance's state as the host writes it into a session, and back.
  std::string SaveState() {
    LilvState* state =
        lilv_state_new_from_instance(plugin_, instance_, &map_, nullptr, nullptr, nullptr, nullptr,
                                     &Host::PortValue, this, 0, features_);
    char* text =
        lilv_state_to_string(world_, &map_, &unmap_, state, "urn:velk:test:state", nullptr);
    std::string saved = text ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return saved;
  }
  bool RestoreState(const std::string& saved) {
    LilvState* state = lilv_state_new_from_string(world_, &map_, saved.c_str());
    if (!state) return false;
    lilv_state_restore(state, instance_, nullptr, nullptr, 0, features_);
    lilv_state_free(state);
    return true;
  }

  // Runs a cycle and its work; the output's events at frames counted from the first cycle.
  void Cycle(uint32_t frames) {
    WriteInput();
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(out_.data());
    out->atom.type = 0;
    out->atom.size = static_cast<uint32_t>(out_.size() - sizeof(LV2_Atom));
    lilv_instance_run(instance_, frames);
    LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
      if (ev->body.type != Map(LV2_MIDI__MidiEvent)) continue;
      const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
      events_.push_back({position_ + ev->time.frames, {bytes, bytes + ev->body.size}});
    }
    position_ += frames;
    if (rolling_) hostFrame_ += frames;
    std::vector<std::vector<uint8_t>> work;
    work.swap(work_);
    for (const auto& w : work)
      worker_->work(lilv_instance_get_handle(instance_), &Host::Respond, this,
                    static_cast<uint32_t>(w.size()), w.data());
    std::vector<std::vector<uint8_t>> responses;
    responses.swap(responses_);
    for (const auto& r : responses)
      worker_->work_response(lilv_instance_get_handle(instance_), static_cast<uint32_t>(r.size()),
                             r.data());
  }

  std::vector<Event>& events() { return events_; }
  int64_t position() const { return position_; }
  LV2_URID Map(const char* uri) {
    auto [it, added] = urids_.try_emplace(uri, static_cast<LV2_URID>(urids_.size() + 1));
    if (added) uris_.push_back(uri);
    return it->second;
  }

 private:
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Host*>(handle)->Map(uri);
  }
  static const char* Unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    const auto& uris = static_cast<Host*>(handle)->uris_;
    return urid > 0 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
  }
  static const void* PortValue(const char* symbol, void* handle, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<Host*>(handle);
    const std::map<std::string, const float*> ports{
        {"follow_host", &host->follow_}, {"tempo", &host->tempo_}, {"seed", &host->seed_}};
    const auto it = ports.find(symbol);
    if (it == ports.end()) return nullptr;
    *size = sizeof(float);
    *type = host->Map(LV2_ATOM__Float);
    return it->second;
  }
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data) {
    auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<Host*>(handle)->work_.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
  }
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data) {
    auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<Host*>(handle)->responses_.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
  }

  void WriteInput() {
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
      lv2_atom_forge_path(&forge_, file_.c_str(), static_cast<uint32_t>(file_.size() + 1));
      lv2_atom_forge_pop(&forge_, &obj);
      file_.clear();
    }
    lv2_atom_forge_pop(&forge_, &seq);
  }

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
  float follow_ = 1, tempo_ = 120, seed_ = 1;
  std::string file_;
  bool rolling_ = false, sendPosition_ = false;
  double bpm_ = 120;
  int64_t hostFrame_ = 0;
  std::vector<std::vector<uint8_t>> work_, responses_;
  std::vector<Event> events_;
  int64_t position_ = 0;
};

std::string Example(const char* name) { return std::string(VELK_EXAMPLES_DIR) + "/" + name; }

struct Case {
  const char* file;
  uint32_t seed;
  double rate;
  uint32_t period;
};

class PluginPlaysAsRendered : public ::testing::TestWithParam<Case> {};

constexpr int64_t kTicks = 600;

// velk-render's song for a case, and its events at the frames their ticks fall on.
struct Expected {
  RenderedSong song;
  std::vector<Event> events;
  int64_t endFrame = 0;
};

Expected Render(const Case& c) {
  Expected x;
  HeadlessComposition composition;
  EXPECT_TRUE(composition.Load(Example(c.file)));
  x.song = composition.Render(c.seed, kTicks);
  const auto frameOf = [&](int64_t tick) {
    return std::llround(static_cast<double>(tick) * x.song.speed * c.rate / 1000.0);
  };
  x.endFrame = frameOf(kTicks);
  for (const TimedMessage& m : x.song.programs) x.events.push_back({0, {m.status, m.data1}});
  for (const TimedMessage& m : x.song.notes)
    if (m.tick < kTicks) x.events.push_back({frameOf(m.tick), {m.status, m.data1, m.data2}});
  return x;
}

// Loaded while stopped (nothing plays until the host rolls), then rolling: returns the frame
// the play starts at.
int64_t LoadAndRoll(Host& host, const Case& c, const Expected& x) {
  host.SetFile(Example(c.file));
  host.SetTransport(false, 15000.0 / x.song.speed);
  host.Cycle(c.period);
  host.Cycle(c.period);
  EXPECT_TRUE(host.events().empty());
  host.SetTransport(true, 15000.0 / x.song.speed);
  return host.position();
}

// The host's events before the end, against velk-render's: bytes equal, frames within one.
void ExpectPlayedAsRendered(Host& host, int64_t origin, const Expected& x) {
  std::vector<Event> played;
  for (Event& e : host.events())
    if (e.frame - origin < x.endFrame) played.push_back({e.frame - origin, e.bytes});
  ASSERT_EQ(played.size(), x.events.size());
  int64_t worst = 0;
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].bytes, x.events[i].bytes) << "event " << i;
    worst = std::max(worst, std::abs(played[i].frame - x.events[i].frame));
  }
  EXPECT_LE(worst, 1);
}

// At the composition's own tempo, the plugin's notes are velk-render's, note for note, each
// within one frame of its tick's time.
TEST_P(PluginPlaysAsRendered, NoteForNote) {
  const Case c = GetParam();
  const Expected x = Render(c);
  ASSERT_GT(x.song.notes.size(), 20u);
  Host host(c.rate, c.seed);
  ASSERT_TRUE(host.ready());
  const int64_t origin = LoadAndRoll(host, c, x);
  while (host.position() - origin < x.endFrame) host.Cycle(c.period);
  ExpectPlayedAsRendered(host, origin, x);
}

// Two instances in one host, their cycles and work taking turns on the same threads: each plays
// its own song as if it were alone (no random source or block shared between them).
TEST(PluginInstances, TwoTakingTurnsPlayAsEachAlone) {
  const Case a{"c-major-song.vel", 7, 48000, 256}, b{"e-flat-groove.vel", 11, 48000, 256};
  const Expected xa = Render(a), xb = Render(b);
  Host hostA(a.rate, a.seed), hostB(b.rate, b.seed);
  ASSERT_TRUE(hostA.ready() && hostB.ready());
  const int64_t originA = LoadAndRoll(hostA, a, xa);
  const int64_t originB = LoadAndRoll(hostB, b, xb);
  while (hostA.position() - originA < xa.endFrame || hostB.position() - originB < xb.endFrame) {
    hostA.Cycle(a.period);
    hostB.Cycle(b.period);
  }
  ExpectPlayedAsRendered(hostA, originA, xa);
  ExpectPlayedAsRendered(hostB, originB, xb);
}

INSTANTIATE_TEST_SUITE_P(Periods, PluginPlaysAsRendered,
                         ::testing::Values(Case{"c-major-song.vel", 7, 48000, 64},
                                           Case{"c-major-song.vel", 7, 48000, 1024},
                                           Case{"e-flat-groove.vel", 11, 44100, 1024}));

// (channel, pitch) -> note-ons not yet ended.
using Sounding = std::map<std::pair<int, int>, int>;
void Count(Sounding& sounding, const std::vector<Event>& events) {
  for (const Event& e : events) {
    const int kind = e.bytes[0] & 0xF0, key = e.bytes[0] & 0x0F;
    if (kind == 0x90) ++sounding[{key, e.bytes[1]}];
    if (kind == 0x80 && sounding[{key, e.bytes[1]}] > 0) --sounding[{key, e.bytes[1]}];
  }
}
int Total(const Sounding& sounding) {
  int total = 0;
  for (const auto& [k, n] : sounding) total += n;
  return total;
}

// Stopping the transport ends each sounding note at once; rolling again goes on.
TEST(PluginTransport, StopEndsSoundingNotes) {
  Host host(48000, 3);
  ASSERT_TRUE(host.ready());
  host.SetFile(Example("e-flat-groove.vel"));
  host.Cycle(256);
  host.SetTransport(true, 120);
  for (int i = 0; i < 40; ++i) host.Cycle(256);
  Sounding sounding;
  Count(sounding, host.events());
  ASSERT_GT(Total(sounding), 0) << "a note should be sounding mid-song";
  host.events().clear();
  host.SetTransport(false, 120);
  host.Cycle(256);
  Count(sounding, host.events());
  for (auto& [k, n] : sounding) EXPECT_EQ(n, 0) << "channel " << k.first << " pitch " << k.second;
  host.events().clear();
  host.Cycle(256);
  EXPECT_TRUE(host.events().empty());
  host.SetTransport(true, 120);
  for (int i = 0; i < 40; ++i) host.Cycle(256);
  EXPECT_FALSE(host.events().empty());
}

// A relocation, rolling or stopped, restarts the composition from its beginning at the jump:
// the sounding notes end there, then the notes are velk-render's from tick 0.
TEST(PluginTransport, JumpRestartsFromTheBeginning) {
  const Case c{"e-flat-groove.vel", 11, 48000, 256};
  const Expected x = Render(c);
  const double bpm = 15000.0 / x.song.speed;
  for (const bool rolling : {true, false}) {
    SCOPED_TRACE(rolling ? "jump while rolling" : "jump while stopped");
    Host host(c.rate, c.seed);
    ASSERT_TRUE(host.ready());
    LoadAndRoll(host, c, x);
    for (int i = 0; i < 40; ++i) host.Cycle(c.period);
    Sounding sounding;
    Count(sounding, host.events());
    ASSERT_GT(Total(sounding), 0) << "a note should be sounding mid-song";
    if (!rolling) {
      host.events().clear();
      host.SetTransport(false, bpm);
      host.Cycle(c.period);
      host.Cycle(c.period);
      Count(sounding, host.events());  // Stop ended them
    }
    host.events().clear();
    host.Locate(rolling ? 3 * 48000 : 0);  // forward, or back to the top
    if (!rolling) {
      host.Cycle(c.period);
      host.Cycle(c.period);
      EXPECT_TRUE(host.events().empty());
      host.SetTransport(true, bpm);
    }
    const int64_t origin = host.position();
    while (host.position() - origin < x.endFrame) host.Cycle(c.period);
    // While rolling the notes sounding at the jump end first, at its frame.
    const std::vector<Event> played = host.events();
    const size_t ended = rolling ? static_cast<size_t>(Total(sounding)) : 0;
    ASSERT_GE(played.size(), ended);
    for (size_t i = 0; i < ended; ++i) EXPECT_EQ(played[i].frame, origin) << "note-off " << i;
    Count(sounding, {played.begin(), played.begin() + static_cast<std::ptrdiff_t>(ended)});
    EXPECT_EQ(Total(sounding), 0);
    host.events().erase(host.events().begin(),
                        host.events().begin() + static_cast<std::ptrdiff_t>(ended));
    ExpectPlayedAsRendered(host, origin, x);
  }
}

// The session keeps the composition's bytes and its seed: a fresh instance restored from the
// saved state (the file gone by then, the seed port set otherwise) plays the same music from
// the start.
TEST(PluginSession, RestoredInstancePlaysTheSameFromTheStart) {
  const Case c{"c-major-song.vel", 7, 48000, 512};
  const Expected x = Render(c);
  const double bpm = 15000.0 / x.song.speed;
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     ("velk-plugin-state-" + std::to_string(getpid()) + ".vel");
  std::filesystem::copy_file(Example(c.file), copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::string saved;
  {
    Host first(c.rate, c.seed);
    ASSERT_TRUE(first.ready());
    first.SetFile(copy.string());
    first.SetTransport(false, bpm);
    first.Cycle(c.period);
    first.SetTransport(true, bpm);
    const int64_t origin = first.position();
    while (first.position() - origin < x.endFrame) first.Cycle(c.period);
    ExpectPlayedAsRendered(first, origin, x);
    saved = first.SaveState();
  }
  std::filesystem::remove(copy);
  ASSERT_NE(saved.find("compositionBytes"), std::string::npos) << saved;

  Host second(c.rate, c.seed + 1);
  ASSERT_TRUE(second.ready());
  ASSERT_TRUE(second.RestoreState(saved));
  second.SetTransport(true, bpm);
  const int64_t origin = second.position();
  while (second.position() - origin < x.endFrame) second.Cycle(c.period);
  ExpectPlayedAsRendered(second, origin, x);
}

// A file that cannot be read leaves the plugin silent.
TEST(PluginFile, MissingFilePlaysNothing) {
  Host host(48000, 1);
  ASSERT_TRUE(host.ready());
  host.SetFile("/nonexistent/none.vel");
  host.SetTransport(true, 120);
  for (int i = 0; i < 20; ++i) host.Cycle(1024);
  EXPECT_TRUE(host.events().empty());
}

}  // namespace
}  // namespace velk

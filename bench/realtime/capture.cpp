// SPDX-License-Identifier: GPL-3.0-or-later
// velk_rt_capture --name CLIENT --out PREFIX [--audio REGEX] [--midi REGEX] [--seconds S]
// A JACK client that records what another client plays, for measuring when it sounds:
//   PREFIX.f32     the mean of the connected audio ports, raw 32-bit floats, cycle after cycle
//   PREFIX.cycles  one line a process cycle: its first frame (jack_last_frame_time), its length
//                  and the CLOCK_MONOTONIC time in microseconds when it ran
//   PREFIX.midi    one line a MIDI event: its absolute frame (cycle frame + offset) and bytes
//   PREFIX.xruns   one line an xrun reported to the client
// It connects every output port matching REGEX (audio, MIDI) as soon as it appears, so a client
// started after it is heard from its first cycle. Stops after S seconds or on SIGINT/SIGTERM.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxPeriod = 8192;

struct CycleRecord {
  uint32_t frame;
  uint32_t frames;
  int64_t us;
  int32_t midiEvents;
};

struct MidiRecord {
  uint32_t frame;
  uint8_t size;
  uint8_t bytes[3];
};

std::atomic<bool> quit{false};
std::atomic<int> xruns{0};
std::atomic<bool> portsChanged{true};
jack_client_t* client = nullptr;
jack_port_t* audioIn[2] = {nullptr, nullptr};
jack_port_t* midiIn = nullptr;
// The process thread writes, the main thread drains to the files: no lock, no allocation in
// the process callback.
jack_ringbuffer_t* audioRing = nullptr;
jack_ringbuffer_t* cycleRing = nullptr;
jack_ringbuffer_t* midiRing = nullptr;
std::atomic<int> overflows{0};

// CLOCK_MONOTONIC, which the other programs of the bench read too.
int64_t MonotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Put(jack_ringbuffer_t* ring, const void* data, size_t size) {
  if (jack_ringbuffer_write_space(ring) < size) {
    overflows.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  jack_ringbuffer_write(ring, static_cast<const char*>(data), size);
}

int Process(jack_nframes_t nframes, void*) {
  const int64_t us = MonotonicUs();
  const jack_nframes_t frame = jack_last_frame_time(client);
  static float mono[kMaxPeriod];
  const float* left = static_cast<const float*>(jack_port_get_buffer(audioIn[0], nframes));
  const float* right = static_cast<const float*>(jack_port_get_buffer(audioIn[1], nframes));
  const jack_nframes_t n = nframes < kMaxPeriod ? nframes : kMaxPeriod;
  for (jack_nframes_t i = 0; i < n; ++i) mono[i] = 0.5f * (left[i] + right[i]);
  Put(audioRing, mono, n * sizeof(float));
  void* midi = jack_port_get_buffer(midiIn, nframes);
  const uint32_t count = jack_midi_get_event_count(midi);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, midi, i) != 0) continue;
    MidiRecord r{frame + e.time, static_cast<uint8_t>(e.size < 3 ? e.size : 3), {0, 0, 0}};
    std::memcpy(r.bytes, e.buffer, r.size);
    Put(midiRing, &r, sizeof r);
  }
  const CycleRecord c{frame, n, us, static_cast<int32_t>(count)};
  Put(cycleRing, &c, sizeof c);
  return 0;
}

int Xrun(void*) {
  xruns.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void PortRegistered(jack_port_id_t, int, void*) { portsChanged = true; }

// Connects the other clients' output ports that match the pattern and are not connected yet.
void ConnectMatching(const std::regex& pattern, const char* type, jack_port_t* const* inputs,
                     int inputCount, std::set<std::string>& done) {
  const char** ports = jack_get_ports(client, nullptr, type, JackPortIsOutput);
  if (!ports) return;
  std::vector<std::string> matching;
  for (int i = 0; ports[i]; ++i)
    if (std::regex_search(ports[i], pattern)) matching.emplace_back(ports[i]);
  jack_free(ports);
  // Two audio outputs go left and right; one goes to both inputs, so the mean is the signal.
  for (size_t i = 0; i < matching.size(); ++i) {
    if (done.count(matching[i])) continue;
    done.insert(matching[i]);
    if (inputCount == 2 && matching.size() == 1) {
      for (int k = 0; k < 2; ++k) jack_connect(client, matching[i].c_str(), jack_port_name(inputs[k]));
    } else {
      jack_connect(client, matching[i].c_str(),
                   jack_port_name(inputs[std::min<size_t>(i, static_cast<size_t>(inputCount - 1))]));
    }
    std::fprintf(stderr, "capture: connected %s\n", matching[i].c_str());
  }
}

void Drain(jack_ringbuffer_t* ring, size_t record, FILE* out) {
  char buffer[65536];
  for (;;) {
    size_t available = jack_ringbuffer_read_space(ring);
    available -= available % record;
    if (available == 0) return;
    const size_t n = std::min(available, sizeof buffer - sizeof buffer % record);
    jack_ringbuffer_read(ring, buffer, n);
    if (out) std::fwrite(buffer, 1, n, out);
  }
}

void DrainCycles(FILE* out) {
  CycleRecord c;
  while (jack_ringbuffer_read_space(cycleRing) >= sizeof c) {
    jack_ringbuffer_read(cycleRing, reinterpret_cast<char*>(&c), sizeof c);
    std::fprintf(out, "%u %u %lld %d\n", c.frame, c.frames, static_cast<long long>(c.us), c.midiEvents);
  }
}

void DrainMidi(FILE* out) {
  MidiRecord r;
  while (jack_ringbuffer_read_space(midiRing) >= sizeof r) {
    jack_ringbuffer_read(midiRing, reinterpret_cast<char*>(&r), sizeof r);
    std::fprintf(out, "%u", r.frame);
    for (int i = 0; i < r.size; ++i) std::fprintf(out, " %d", r.bytes[i]);
    std::fputc('\n', out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("JACK_NO_START_SERVER", "1", 1);
  std::string name = "velk-capture", prefix, audioPattern, midiPattern;
  double seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--name") name = argv[i + 1];
    else if (a == "--out") prefix = argv[i + 1];
    else if (a == "--audio") audioPattern = argv[i + 1];
    else if (a == "--midi") midiPattern = argv[i + 1];
    else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
  }
  if (prefix.empty()) {
    std::fprintf(stderr, "usage: velk_rt_capture --name CLIENT --out PREFIX [--audio REGEX] "
                         "[--midi REGEX] [--seconds S]\n");
    return 2;
  }
  signal(SIGINT, [](int) { quit = true; });
  signal(SIGTERM, [](int) { quit = true; });

  jack_status_t status;
  client = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (!client) {
    std::fprintf(stderr, "capture: no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
    return 1;
  }
  audioIn[0] = jack_port_register(client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  audioIn[1] = jack_port_register(client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  midiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  const jack_nframes_t rate = jack_get_sample_rate(client);
  // A few seconds of everything, so a busy disk or a descheduled writer loses nothing.
  audioRing = jack_ringbuffer_create(static_cast<size_t>(rate) * 8 * sizeof(float));
  cycleRing = jack_ringbuffer_create(1 << 20);
  midiRing = jack_ringbuffer_create(1 << 20);
  jack_set_process_callback(client, Process, nullptr);
  jack_set_xrun_callback(client, Xrun, nullptr);
  jack_set_port_registration_callback(client, PortRegistered, nullptr);
  FILE* audioOut = std::fopen((prefix + ".f32").c_str(), "wb");
  FILE* cycleOut = std::fopen((prefix + ".cycles").c_str(), "w");
  FILE* midiOut = std::fopen((prefix + ".midi").c_str(), "w");
  FILE* xrunOut = std::fopen((prefix + ".xruns").c_str(), "w");
  if (!audioOut || !cycleOut || !midiOut || !xrunOut) {
    std::fprintf(stderr, "capture: cannot write %s.*\n", prefix.c_str());
    return 1;
  }
  std::fprintf(cycleOut, "# rate %u period %u\n", rate, jack_get_buffer_size(client));
  if (jack_activate(client) != 0) {
    std::fprintf(stderr, "capture: cannot activate\n");
    return 1;
  }
  std::printf("capture: ready at %u Hz, period %u\n", rate, jack_get_buffer_size(client));
  std::fflush(stdout);

  const std::regex audioRe(audioPattern.empty() ? "$^" : audioPattern);
  const std::regex midiRe(midiPattern.empty() ? "$^" : midiPattern);
  std::set<std::string> connectedAudio, connectedMidi;
  const auto start = std::chrono::steady_clock::now();
  int xrunsWritten = 0;
  while (!quit) {
    if (portsChanged.exchange(false)) {
      if (!audioPattern.empty()) ConnectMatching(audioRe, JACK_DEFAULT_AUDIO_TYPE, audioIn, 2, connectedAudio);
      if (!midiPattern.empty()) ConnectMatching(midiRe, JACK_DEFAULT_MIDI_TYPE, &midiIn, 1, connectedMidi);
    }
    Drain(audioRing, sizeof(float), audioOut);
    DrainCycles(cycleOut);
    DrainMidi(midiOut);
    for (const int now = xruns.load(); xrunsWritten < now; ++xrunsWritten)
      std::fprintf(xrunOut, "%lld\n", static_cast<long long>(MonotonicUs()));
    if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds)) break;
    // The registration callback flags new ports; connecting is not allowed inside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  jack_deactivate(client);
  Drain(audioRing, sizeof(float), audioOut);
  DrainCycles(cycleOut);
  DrainMidi(midiOut);
  jack_client_close(client);
  std::fclose(audioOut);
  std::fclose(cycleOut);
  std::fclose(midiOut);
  std::fclose(xrunOut);
  std::printf("capture: xruns=%d overflows=%d\n", xruns.load(), overflows.load());
  return overflows.load() ? 1 : 0;
}

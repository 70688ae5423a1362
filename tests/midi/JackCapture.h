// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JACK clients of a test's own that take what VELK sends: MIDI events with their frames, and the
// loudest sample of the audio. Their process callbacks allocate nothing.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace velk::testing_support {

struct Captured {
  int64_t frame;  // the server's frame time
  uint8_t bytes[3];
  size_t size;
};

// A client with one MIDI input that keeps what arrives with its frame, allocating nothing in its
// process callback.
class MidiCapture {
 public:
  static constexpr size_t kMax = 1 << 16;
  MidiCapture() : events_(kMax) {
    client_ = jack_client_open("velk-capture", JackNoStartServer, nullptr);
    if (!client_) return;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, Process, this);
    if (jack_activate(client_) != 0) port_ = nullptr;
  }
  ~MidiCapture() {
    if (client_) jack_client_close(client_);
  }
  bool ok() const { return port_ != nullptr; }
  std::vector<Captured> Events() const {
    return {events_.begin(), events_.begin() + static_cast<long>(count_.load())};
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<MidiCapture*>(arg);
    void* buffer = jack_port_get_buffer(self->port_, frames);
    const jack_nframes_t start = jack_last_frame_time(self->client_);
    const uint32_t n = jack_midi_get_event_count(buffer);
    size_t count = self->count_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n && count < kMax; ++i) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, buffer, i) != 0) continue;
      Captured& c = self->events_[count++];
      c.frame = static_cast<int64_t>(start) + e.time;
      c.size = std::min<size_t>(e.size, 3);
      std::copy_n(e.buffer, c.size, c.bytes);
    }
    self->count_.store(count, std::memory_order_release);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::vector<Captured> events_;
  std::atomic<size_t> count_{0};
};

// A client with two audio inputs, connected on request to the outputs of another client.
class AudioCapture {
 public:
  AudioCapture() {
    client_ = jack_client_open("velk-listen", JackNoStartServer, nullptr);
    if (!client_) return;
    for (int i = 0; i < 2; ++i)
      ports_[i] = jack_port_register(client_, i == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsInput, 0);
    jack_set_process_callback(client_, Process, this);
    if (!ports_[0] || !ports_[1] || jack_activate(client_) != 0) ports_[0] = nullptr;
  }
  ~AudioCapture() {
    if (client_) jack_client_close(client_);
  }
  bool ok() const { return ports_[0] != nullptr; }
  // Connects the audio outputs of client to the inputs; false while it has none.
  bool ConnectFrom(const std::string& client) {
    const char** ports = jack_get_ports(client_, ("^" + client + ":").c_str(),
                                        JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (!ports) return false;
    int i = 0;
    for (const char** p = ports; *p && i < 2; ++p, ++i)
      jack_connect(client_, *p, jack_port_name(ports_[i]));
    jack_free(ports);
    return i > 0;
  }
  // The loudest sample since the last call.
  float TakePeak() { return peak_.exchange(0); }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<AudioCapture*>(arg);
    float peak = 0;
    for (jack_port_t* port : self->ports_) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::abs(in[i]));
    }
    if (peak > self->peak_.load(std::memory_order_relaxed)) self->peak_.store(peak);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::atomic<float> peak_{0};
};

}  // namespace velk::testing_support

// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestClient.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velk_bench {
namespace {

// A JACK client that sends timed MIDI into VELK and records the MIDI and audio that come back.
// Open sizes three fixed buffers, registers a MIDI out, a MIDI in and two audio inputs, and
// activates. Send appends to a queue on the caller's thread; Cycle, on JACK's process thread,
// drains it by frame and appends incoming events and one peak per cycle. Each buffer has a single
// writer and publishes its count with a release store. The Connect functions wire the client to
// VELK's ports once they exist.
constexpr const char* kVelkOut = "VELK:out";
// VELK's input is `VELK:in`; JACK renames a second client of the same name ("VELK-01"), which a
// build whose input and output open clients of their own meets.
constexpr const char* kVelkInPattern = "^VELK(-[0-9]+)?:in$";

}  // namespace

TestClient::~TestClient() { Close(); }

std::string TestClient::Open(const char* name, size_t capacity) {
  // The buffers are sized before activation because the process thread indexes them and nothing
  // grows later; once a buffer is full, further items are dropped.
  queue_.assign(capacity, FramedMessage{});
  in_.assign(capacity, FramedMessage{});
  peaks_.assign(capacity, Peak{0, 0});
  jack_status_t status;
  // JackNoStartServer makes the call fail instead of launching a server.
  client_ = jack_client_open(name, JackNoStartServer, &status);
  if (!client_) return "cannot open a JACK client (is the bench's server running?)";
  rate_ = jack_get_sample_rate(client_);
  out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  in_port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  audio_[0] = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  audio_[1] = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  if (!out_ || !in_port_ || !audio_[0] || !audio_[1]) return "cannot register the client's ports";
  jack_set_process_callback(client_, &TestClient::Process, this);
  if (jack_activate(client_) != 0) return "cannot activate the client";
  return {};
}

void TestClient::Close() {
  if (!client_) return;
  // Deactivating first stops Process from running before the client is closed.
  jack_deactivate(client_);
  jack_client_close(client_);
  client_ = nullptr;
}

bool TestClient::ConnectToVelk() {
  bool both = true;
  // Takes the first matching port and keeps its name in velkIn_.
  if (const char** ports = jack_get_ports(client_, kVelkInPattern, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
    velkIn_ = ports[0];
    jack_free(ports);
    if (!jack_port_connected_to(out_, velkIn_.c_str()))
      both = jack_connect(client_, jack_port_name(out_), velkIn_.c_str()) == 0;
  } else {
    both = false;
  }
  jack_port_t* velkOut = jack_port_by_name(client_, kVelkOut);
  if (!velkOut) {
    both = false;
  } else if (!jack_port_connected_to(in_port_, kVelkOut)) {
    // The `&& both` keeps a failure from the input side even if this connect succeeds.
    both = jack_connect(client_, kVelkOut, jack_port_name(in_port_)) == 0 && both;
  }
  return both;
}

bool TestClient::ConnectToSynthesizer() {
  const char** ports = jack_get_ports(client_, "^VELK synthesizer:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (!ports) return false;
  int count = 0;
  // At most two ports, in the order jack_get_ports lists them. count counts ports found, not
  // connections made, so true only means a port existed.
  for (int i = 0; ports[i] && i < 2; ++i, ++count)
    if (!jack_port_connected_to(audio_[i], ports[i])) jack_connect(client_, ports[i], jack_port_name(audio_[i]));
  jack_free(ports);
  return count > 0;
}

uint32_t TestClient::Now() const { return jack_frame_time(client_); }

// Call it from one thread, in frame order: Cycle stops at the first message not yet due. Returns
// false when the queue is full.
bool TestClient::Send(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2, int size) {
  const size_t n = queued_.load(std::memory_order_relaxed);
  if (n == queue_.size()) return false;
  FramedMessage& m = queue_[n];
  m.frame = frame;
  m.size = static_cast<uint8_t>(size);
  m.bytes[0] = status;
  m.bytes[1] = data1;
  m.bytes[2] = data2;
  lastQueued_ = frame;
  queued_.store(n + 1, std::memory_order_release);
  return true;
}

int TestClient::Process(jack_nframes_t frames, void* self) {
  static_cast<TestClient*>(self)->Cycle(frames);
  return 0;
}

void TestClient::Cycle(jack_nframes_t frames) {
  const uint32_t start = jack_last_frame_time(client_);
  void* out = jack_port_get_buffer(out_, frames);
  jack_midi_clear_buffer(out);
  const size_t queued = queued_.load(std::memory_order_acquire);
  while (next_ < queued) {
    const FramedMessage& m = queue_[next_];
    // Signed offsets survive wraparound. With start 1000 and 256 frames, frame 1100 is written at
    // 100; frame 1300 gives 300, which waits for a later cycle; frame 900 is counted late and
    // written at 0.
    int32_t offset = static_cast<int32_t>(m.frame - start);
    if (offset >= static_cast<int32_t>(frames)) break;
    if (offset < 0) {
      late_.fetch_add(1, std::memory_order_relaxed);
      offset = 0;
    }
    jack_midi_event_write(out, static_cast<jack_nframes_t>(offset), m.bytes, m.size);
    ++next_;
  }

  void* in = jack_port_get_buffer(in_port_, frames);
  const uint32_t count = jack_midi_get_event_count(in);
  size_t n = inCount_.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, in, i) != 0 || e.size == 0) continue;
    if (n == in_.size()) {
      inDropped_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    FramedMessage& r = in_[n++];
    r.frame = start + e.time;
    // Events longer than three bytes keep only their first three.
    r.size = static_cast<uint8_t>(e.size < 3 ? e.size : 3);
    std::memcpy(r.bytes, e.buffer, r.size);
  }
  inCount_.store(n, std::memory_order_release);

  const size_t p = peakCount_.load(std::memory_order_relaxed);
  // Once the peak buffer is full, audio is no longer measured.
  if (p == peaks_.size()) return;
  const float* left = static_cast<const float*>(jack_port_get_buffer(audio_[0], frames));
  const float* right = static_cast<const float*>(jack_port_get_buffer(audio_[1], frames));
  float peak = 0;
  // Peak of the mono mix (the average of both channels), not of either channel alone.
  for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(0.5f * (left[i] + right[i])));
  peaks_[p] = Peak{start, peak};
  peakCount_.store(p + 1, std::memory_order_release);
}

}  // namespace velk_bench

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "midi/JackMidiOutput.h"
#include "midi/JackServer.h"
#include "midi/MidiDevice.h"

namespace velk {
namespace {

// Whether a port belongs to one of VELK's own clients ("VELK", "VELK-01", ...).
bool IsOwn(const std::string& port) {
  const std::string own = kJackClientName;
  return port.rfind(own, 0) == 0 && port.size() > own.size() &&
         (port[own.size()] == ':' || port[own.size()] == '-');
}

}  // namespace

std::vector<std::string> ListJackMidiSources() {
  // A client of VELK's left by a server that went away would keep the library on that server.
  CloseLostJackMidiClient();
  std::vector<std::string> names;
  jack_client_t* client = OpenJackClient("velk-list");
  if (!client) return names;
  if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
    for (const char** p = ports; *p; ++p)
      if (!IsOwn(*p)) names.emplace_back(*p);
    jack_free(ports);
  }
  jack_client_close(client);
  return names;
}

std::unique_ptr<JackMidiInput> JackMidiInput::Open(int wakeFd, std::string* problem) {
  std::shared_ptr<JackInputClient> client = OpenJackInputClient(problem);
  if (!client) return nullptr;
  std::unique_ptr<JackMidiInput> input(new JackMidiInput);
  input->wakeFd_ = wakeFd;
  // Connections the user made to the port before stay; only fewer than these count as lost.
  const bool there = client->WithInput([&](jack_client_t*, jack_port_t* port) {
    input->name_ = jack_port_name(port);
    input->connections_ = jack_port_connected(port);
  });
  if (!there) return nullptr;  // its server went away meanwhile
  input->client_ = std::move(client);
  input->client_->SetInputSink(input.get());
  return input;
}

JackMidiInput::~JackMidiInput() { Close(); }

void JackMidiInput::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!client_) return;
  client_->ClearInputSink(this);
  if (!routed_.empty()) {
    client_->WithInput([&](jack_client_t* client, jack_port_t*) {
      jack_disconnect(client, routed_.c_str(), name_.c_str());
    });
  }
  routed_.clear();
  client_.reset();
}

std::string JackMidiInput::portName() const { return name_; }

std::string JackMidiInput::Connect(const std::string& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string problem = "The JACK server has stopped.";
  if (!client_ || lost()) return problem;
  client_->WithInput([&](jack_client_t* client, jack_port_t*) {
    problem.clear();
    // Only the connection VELK made goes; those the user made stay.
    if (!routed_.empty()) jack_disconnect(client, routed_.c_str(), name_.c_str());
    routed_.clear();
    if (port.empty()) return;
    if (!jack_port_by_name(client, port.c_str())) {
      problem = "The JACK port " + port + " is not there any more.";
      return;
    }
    const int result = jack_connect(client, port.c_str(), name_.c_str());
    if (result != 0 && result != EEXIST) {
      problem = "VELK could not connect the JACK port " + port + ".";
      return;
    }
    routed_ = port;
  });
  return problem;
}

bool JackMidiInput::TakeConnectionLost() {
  if (!connectionsChanged_.exchange(false, std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!client_ || lost()) return false;
  bool fewer = false;
  client_->WithInput([&](jack_client_t*, jack_port_t* port) {
    const int now = jack_port_connected(port);
    fewer = now < connections_;
    connections_ = now;
  });
  return fewer;
}

std::string JackMidiInput::TakeSourceGone() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!client_ || lost() || routed_.empty()) return {};
  bool connected = true;
  client_->WithInput([&](jack_client_t*, jack_port_t* port) {
    connected = jack_port_connected_to(port, routed_.c_str());
  });
  if (connected) return {};
  std::string gone;
  gone.swap(routed_);
  return gone;
}

void JackMidiInput::Wake() {
  const uint64_t one = 1;
  // Non-blocking: a counter that is full already wakes the thread.
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void JackMidiInput::Cycle(jack_client_t* client, void* buffer, jack_nframes_t frames) {
  const uint32_t count = jack_midi_get_event_count(buffer);
  if (count == 0) return;
  // What is in this cycle's buffer came in during the last one: its time is a period earlier
  // than the cycle's frames say. JACK's clock is read beside the steady clock to convert.
  const jack_nframes_t cycleStart = jack_last_frame_time(client);
  const jack_time_t jackNow = jack_get_time();
  const double steadyNow = SteadyNowMs();
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, buffer, i) != 0) continue;
    const jack_time_t at = jack_frames_to_time(client, cycleStart - frames + e.time);
    Piece piece;
    piece.atMs = std::min(steadyNow, steadyNow - (static_cast<double>(jackNow) -
                                                   static_cast<double>(at)) / 1000.0);
    bool dropped = false;
    for (size_t b = 0; b < e.size; ++b) {
      const uint8_t byte = e.buffer[b];
      // System exclusive's data are never needed: only its ends and real-time bytes go on, so
      // that one of any length takes a piece or two.
      if (byte == 0xF0) sysex_ = true;
      else if (byte >= 0x80 && byte < 0xF8) sysex_ = false;
      else if (sysex_ && byte < 0x80) continue;
      piece.bytes[piece.size++] = byte;
      if (piece.size == sizeof piece.bytes) {
        dropped = dropped || !ring_.TryPush(piece);
        piece.size = 0;
      }
    }
    if (piece.size > 0) dropped = dropped || !ring_.TryPush(piece);
    if (dropped) dropped_.fetch_add(1, std::memory_order_relaxed);
  }
  Wake();
}

void JackMidiInput::Lost() {
  lost_.store(true, std::memory_order_release);
  Wake();
}

void JackMidiInput::ConnectionsChanged() {
  connectionsChanged_.store(true, std::memory_order_release);
  Wake();
}

}  // namespace velk

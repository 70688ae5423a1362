// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/AlsaSequencer.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <mutex>

#include "midi/AlsaEvents.h"
#include "midi/MidiBytes.h"

namespace velk {
namespace {

// Discards every alsa-lib error message; QuietAlsaErrors installs it.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// One sequencer client for the process, opened on first use and kept, so that "VELK output"
// stays visible and other programs' connections to it survive Stop and Play.
class AlsaClient {
 public:
  static AlsaClient* Get() {
    // Built once, on the first call. When the open failed, seq_ stays null and every later Get
    // returns null without retrying.
    static AlsaClient client;
    return client.seq_ ? &client : nullptr;
  }
  snd_seq_t* seq() { return seq_; }
  int id() const { return id_; }
  int publicPort() const { return publicPort_; }
  int privatePort() const { return privatePort_; }
  std::mutex& mutex() { return mutex_; }

 private:
  AlsaClient() {
    // Quieted before opening, so a machine without a sequencer prints nothing.
    QuietAlsaErrors();
    // Both ways: "VELK input" receives on the same client.
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
      seq_ = nullptr;
      return;
    }
    snd_seq_set_client_name(seq_, "VELK");
    id_ = snd_seq_client_id(seq_);
    // Readable and open to subscription: events sent with snd_seq_ev_set_subs reach whoever
    // subscribed here.
    publicPort_ = snd_seq_create_simple_port(seq_, kOwnPortName,
                                             SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                                 SND_SEQ_PORT_TYPE_APPLICATION);
    // Sends to one chosen port without reaching the subscribers of the public one.
    privatePort_ = snd_seq_create_simple_port(seq_, "VELK direct", 0,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                                  SND_SEQ_PORT_TYPE_APPLICATION);
  }
  ~AlsaClient() {
    if (seq_) snd_seq_close(seq_);
  }

  snd_seq_t* seq_ = nullptr;
  int id_ = -1;
  int publicPort_ = -1;
  int privatePort_ = -1;
  std::mutex mutex_;
};

class AlsaOutput : public MidiDevice {
 public:
  // With a target, events leave from the private port addressed to it; without one, they go out on
  // the public port to its subscribers.
  AlsaOutput(AlsaClient* client, const AlsaPort* target) : client_(client) {
    if (target) {
      port_ = client->privatePort();
      destClient_ = target->client;
      destPort_ = target->port;
    } else {
      port_ = client->publicPort();
    }
  }
  bool Start(std::string* problem) {
    std::lock_guard<std::mutex> lock(client_->mutex());
    // An event left undeliverable in the output buffer (a port that went away) would block the
    // queue's start behind it.
    snd_seq_drop_output_buffer(client_->seq());
    // Each AlsaOutput has its own queue on the shared client. On failure, OpenAlsaOutput drops the
    // device and the destructor frees any queue allocated (queue_ >= 0).
    queue_ = snd_seq_alloc_named_queue(client_->seq(), "VELK playback");
    if (queue_ < 0 || snd_seq_start_queue(client_->seq(), queue_, nullptr) < 0 ||
        snd_seq_drain_output(client_->seq()) < 0) {
      *problem = "The ALSA sequencer could not start a queue for playback.";
      return false;
    }
    return true;
  }
  ~AlsaOutput() override {
    std::lock_guard<std::mutex> lock(client_->mutex());
    if (queue_ >= 0) {
      // The stop is drained out before the queue is freed.
      snd_seq_stop_queue(client_->seq(), queue_, nullptr);
      snd_seq_drain_output(client_->seq());
      snd_seq_free_queue(client_->seq(), queue_);
    }
  }

  double NowMs() override {
    std::lock_guard<std::mutex> lock(client_->mutex());
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    if (snd_seq_get_queue_status(client_->seq(), queue_, status) < 0) return 0;
    const snd_seq_real_time_t* t = snd_seq_queue_status_get_real_time(status);
    // The queue's real time in milliseconds; for example 2 s and 500000000 ns give 2500. It is 0
    // when the status cannot be read.
    return t->tv_sec * 1000.0 + t->tv_nsec / 1e6;
  }

  void Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override {
    snd_seq_event_t ev;
    if (!Fill(&ev, status, data1, data2)) return;
    snd_seq_real_time_t t;
    // Negative times clamp to 0. For example 1234.5 ms gives tv_sec 1 and tv_nsec 234500000.
    const double at = atMs < 0 ? 0 : atMs;
    t.tv_sec = static_cast<unsigned int>(at / 1000);
    t.tv_nsec = static_cast<unsigned int>(std::fmod(at, 1000.0) * 1e6);
    // Flag 0 makes the time absolute on queue_.
    snd_seq_ev_schedule_real(&ev, queue_, 0, &t);
    Output(&ev);
  }

  void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override {
    snd_seq_event_t ev;
    if (!Fill(&ev, status, data1, data2)) return;
    // Not queued: delivered at once, ahead of anything scheduled.
    snd_seq_ev_set_direct(&ev);
    // Past the output buffer: a message to a port that has gone away fails alone.
    std::lock_guard<std::mutex> lock(client_->mutex());
    snd_seq_event_output_direct(client_->seq(), &ev);
  }

  bool TakesClock() const override { return true; }

  void CancelScheduled() override {
    std::lock_guard<std::mutex> lock(client_->mutex());
    // The unsent events are dropped first. Then those already in the sequencer for queue_ on the
    // output side are removed, so nothing scheduled before this call plays.
    snd_seq_drop_output(client_->seq());
    snd_seq_remove_events_t* remove;
    snd_seq_remove_events_alloca(&remove);
    snd_seq_remove_events_set_queue(remove, queue_);
    snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT);
    snd_seq_remove_events(client_->seq(), remove);
  }

 private:
  bool Fill(snd_seq_event_t* ev, uint8_t status, uint8_t data1, uint8_t data2) {
    // A message MessageToAlsaEvent refuses makes Schedule and SendNow send nothing.
    if (!MessageToAlsaEvent(status, data1, data2, ev)) return false;
    snd_seq_ev_set_source(ev, port_);
    // destClient_ is set only when the constructor was given a target.
    if (destClient_ >= 0)
      snd_seq_ev_set_dest(ev, destClient_, destPort_);
    else
      snd_seq_ev_set_subs(ev);
    return true;
  }
  void Output(snd_seq_event_t* ev) {
    std::lock_guard<std::mutex> lock(client_->mutex());
    snd_seq_event_output(client_->seq(), ev);
    // An event the sequencer refuses (its port has gone away) would stay at the front of the
    // buffer and hold back every later one: drop it.
    if (snd_seq_drain_output(client_->seq()) < 0) snd_seq_drop_output_buffer(client_->seq());
  }

  AlsaClient* client_;
  int port_ = -1;
  int destClient_ = -1;
  int destPort_ = -1;
  int queue_ = -1;
};

}  // namespace

// The handler is process-wide, so it also silences errors from calls made outside this file.
void QuietAlsaErrors() { snd_lib_error_set_handler(IgnoreAlsaError); }

bool AlsaSequencerAvailable() { return AlsaClient::Get() != nullptr; }

bool VelkAlsaClient(AlsaClientAccess* access) {
  AlsaClient* client = AlsaClient::Get();
  if (!client) return false;
  // Every AlsaClientAccess shares this one mutex with AlsaOutput and ListAlsaPorts, so all calls
  // on the client are serialized on it.
  access->seq = client->seq();
  access->id = client->id();
  access->mutex = &client->mutex();
  return true;
}

std::vector<AlsaPort> ListAlsaPorts(unsigned int capabilities) {
  std::vector<AlsaPort> ports;
  AlsaClient* client = AlsaClient::Get();
  if (!client) return ports;
  // Held for the whole walk; a caller already holding this non-recursive mutex would deadlock.
  std::lock_guard<std::mutex> lock(client->mutex());
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  // -1 starts the query before the first client; the port query below starts the same way.
  snd_seq_client_info_set_client(cinfo, -1);
  while (snd_seq_query_next_client(client->seq(), cinfo) >= 0) {
    const int id = snd_seq_client_info_get_client(cinfo);
    // The system client's ports are the timer and the announcements, no music.
    if (id == SND_SEQ_CLIENT_SYSTEM || id == client->id()) continue;
    snd_seq_port_info_set_client(pinfo, id);
    snd_seq_port_info_set_port(pinfo, -1);
    while (snd_seq_query_next_port(client->seq(), pinfo) >= 0) {
      const unsigned int caps = snd_seq_port_info_get_capability(pinfo);
      // Every requested capability must be there; ports marked not for export are hidden.
      if ((caps & capabilities) != capabilities || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      const char* clientName = snd_seq_client_info_get_name(cinfo);
      const char* portName = snd_seq_port_info_get_name(pinfo);
      // A missing client or port name becomes "?". The resulting "client:port" text is what
      // Connect matches on.
      ports.push_back({id, snd_seq_port_info_get_port(pinfo),
                       std::string(clientName ? clientName : "?") + ":" +
                           (portName ? portName : "?")});
    }
  }
  return ports;
}

std::vector<AlsaPort> ListAlsaOutputPorts() {
  return ListAlsaPorts(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
}

std::unique_ptr<MidiDevice> OpenAlsaOutput(const AlsaPort* target, std::string* problem) {
  AlsaClient* client = AlsaClient::Get();
  if (!client) {
    *problem = "The ALSA sequencer is not available on this machine.";
    return nullptr;
  }
  auto device = std::make_unique<AlsaOutput>(client, target);
  // When Start fails, problem is set and the device is destroyed here.
  if (!device->Start(problem)) return nullptr;
  return device;
}

}  // namespace velk

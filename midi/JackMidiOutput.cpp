// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/JackMidiOutput.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "midi/JackMidiInput.h"
#include "midi/JackServer.h"
#include "midi/MidiBytes.h"
#include "midi/MidiOutput.h"
#include "midi/SynthMessageQueue.h"
#include "midi/TrackLevels.h"

namespace velk {
namespace {

// How long the device list waits for a server that is slow to answer.
constexpr double kListWaitMs = 500;

size_t MessageSize(uint8_t status) {
  if (status >= 0xF8) return 1;  // clock, start, stop: real-time messages of one byte
  const int kind = KindOf(status);
  return kind == kProgramChange || kind == kChannelPressure ? 2 : 3;
}

// Closes the client of a server that went away soon after JACK says so, from a thread of its
// own: JACK forbids closing a client in its shutdown notice, and the notice runs on a thread that
// a close may cancel at any instruction, so the notice only posts a semaphore (one atomic step)
// and never starts a thread or takes a lock. Made before any client opens; never destroyed, so
// that nothing waits for its thread at exit.
class LostClientCloser {
 public:
  static LostClientCloser& Get(void (*close)()) {
    static LostClientCloser* closer = new LostClientCloser(close);
    return *closer;
  }
  void Wake() { ::sem_post(&wake_); }

 private:
  explicit LostClientCloser(void (*close)()) {
    ::sem_init(&wake_, 0, 0);
    std::thread([this, close] {
      for (;;) {
        if (::sem_wait(&wake_) == 0) close();
      }
    }).detach();
  }
  sem_t wake_;
};

class JackMidiClient : public JackInputClient {
 public:
  // The open client, opening it first if need be (which may wait for the server).
  static std::shared_ptr<JackMidiClient> Open(std::string* problem) {
    static std::mutex opening;  // one opening at a time; never held by a listing that waits
    std::lock_guard<std::mutex> lock(opening);
    if (std::shared_ptr<JackMidiClient> open = Current()) return open;
    // A client left by a server that went away would keep the JACK library on that server.
    CloseLost();
    LostClientCloser::Get(CloseLost);
    std::shared_ptr<JackMidiClient> client(new JackMidiClient);
    if (!client->Start(problem)) return nullptr;
    std::lock_guard<std::mutex> current(CurrentMutex());
    CurrentClient() = client;
    return client;
  }
  // Closes the client the process has if its server went away; those who hold it see it dead.
  static void CloseLost() {
    std::shared_ptr<JackMidiClient> lost;
    {
      std::lock_guard<std::mutex> lock(CurrentMutex());
      if (!CurrentClient() || CurrentClient()->alive()) return;
      lost = std::move(CurrentClient());
      CurrentClient() = nullptr;
    }
    lost->Close();
  }
  // The open client, without waiting; null when there is none.
  static std::shared_ptr<JackMidiClient> Current() {
    std::lock_guard<std::mutex> lock(CurrentMutex());
    std::shared_ptr<JackMidiClient> client = CurrentClient();
    return client && client->alive() ? client : nullptr;
  }

  ~JackMidiClient() override { Close(); }

  // Closing is allowed whatever the server's state; nothing calls into the client after it.
  void Close() {
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (client_) jack_client_close(client_);
    client_ = nullptr;
    alive_.store(false, std::memory_order_release);
    closed_.store(true);
  }

  void SetInputSink(JackInputSink* sink) override { sink_.store(sink); }
  void ClearInputSink(JackInputSink* sink) override {
    JackInputSink* expected = sink;
    sink_.compare_exchange_strong(expected, nullptr);
    // A callback that began before sink_ changed may still be in it; those that begin after it
    // read the new one. A closed client's callbacks are over, even one JACK cut short.
    while (sinkUsers_.load() != 0 && !closed_.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool WithInput(const std::function<void(jack_client_t*, jack_port_t*)>& use) override {
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (!client_ || !alive()) return false;
    use(client_, inPort_);
    return true;
  }

  // Waits until what was handed over so far has gone out in a process cycle, a few periods at
  // most, so that closing the client or the process loses none of it (Stop's note-offs).
  void Drain(Clock& clock) {
    // The cycle under way may have begun before the last message: the one after it takes it.
    const uint64_t until = processed_.load(std::memory_order_acquire) + 2;
    const double give = clock.NowMs() + 100 + 3 * PeriodMs();
    while (alive() && processed_.load(std::memory_order_acquire) < until && clock.NowMs() < give)
      clock.SleepFor(1);
  }

  bool alive() const override { return alive_.load(std::memory_order_acquire); }
  double NowMs() const {
    return static_cast<double>(frames_.load(std::memory_order_acquire)) * 1000.0 / rate_;
  }
  double PeriodMs() const {
    return bufferFrames_.load(std::memory_order_relaxed) * 1000.0 / rate_;
  }
  int64_t FrameAt(double ms) const { return std::llround(ms * rate_ / 1000.0); }

  void Push(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2, int track = -1) {
    // Without a process thread nothing would ever make room in the queue.
    if (!alive()) return;
    std::lock_guard<std::mutex> lock(producerMutex_);
    queue_.Push(frame, SynthMessage{status, data1, data2, static_cast<int8_t>(track)});
  }
  void SetLevel(int track, int level) { levels_.Set(track, level); }
  void Cancel() {
    if (!alive()) return;
    std::lock_guard<std::mutex> lock(producerMutex_);
    queue_.Cancel();
  }

  enum class Routed { kOk, kGone, kFailed };
  // Sends to target alone from now on (empty: to whatever the user connected "out" to). A target
  // whose port is gone leaves "out" playing unconnected (kGone), to be told like a later loss.
  Routed Route(const std::string& target, std::string* problem) {
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (!client_ || !alive()) {
      *problem = "The JACK server has stopped.";
      return Routed::kFailed;
    }
    portGone_.store(false, std::memory_order_relaxed);  // what came before is checked here
    // A target that went away and came back has lost VELK's connection: it is made again.
    if (target == routed_ && (target.empty() || jack_port_connected_to(port_, target.c_str())))
      return Routed::kOk;
    // Only the connection VELK made goes; those the user made stay.
    if (!routed_.empty()) jack_disconnect(client_, jack_port_name(port_), routed_.c_str());
    routed_.clear();
    if (target.empty()) return Routed::kOk;
    if (!jack_port_by_name(client_, target.c_str())) return Routed::kGone;
    const int result = jack_connect(client_, jack_port_name(port_), target.c_str());
    if (result != 0 && result != EEXIST) {
      *problem = "VELK could not connect to the JACK port " + target + ".";
      return Routed::kFailed;
    }
    routed_ = target;
    toldGone_.clear();
    return Routed::kOk;
  }

  // Whether the user is still to be told that target went away: once until it is connected again.
  bool TellGone(const std::string& target) {
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (toldGone_ == target) return false;
    toldGone_ = target;
    return true;
  }

  // Whether target, which VELK connected "out" to, has gone since (its port or client closed):
  // checked only after JACK said a port went away. Not from a JACK thread.
  bool TargetGone(const std::string& target) {
    if (!portGone_.exchange(false, std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (!client_ || !alive() || routed_ != target) return false;
    // A port of the same name that came back meanwhile is not connected to VELK any more.
    if (jack_port_connected_to(port_, target.c_str())) return false;
    routed_.clear();
    return true;
  }

  std::vector<std::string> MidiInputs() {
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (!client_ || !alive()) return names;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (!ports) return names;
    const std::string own = std::string(jack_get_client_name(client_)) + ":";
    for (const char** p = ports; *p; ++p)
      if (std::string(*p).rfind(own, 0) != 0) names.emplace_back(*p);
    jack_free(ports);
    return names;
  }

 private:
  JackMidiClient() = default;

  static std::mutex& CurrentMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::shared_ptr<JackMidiClient>& CurrentClient() {
    // Never destroyed: closing a client from a static destructor at exit can find the JACK
    // library's own state already gone. The process's end closes it.
    static auto* client = new std::shared_ptr<JackMidiClient>;
    return *client;
  }

  bool Start(std::string* problem) {
    client_ = OpenJackClient(kJackClientName);
    if (!client_) return false;  // no server: the caller says so in its own terms
    rate_ = static_cast<int>(jack_get_sample_rate(client_));
    bufferFrames_ = static_cast<int>(jack_get_buffer_size(client_));
    port_ = jack_port_register(client_, kJackOwnPortName, JACK_DEFAULT_MIDI_TYPE,
                               JackPortIsOutput, 0);
    // The input's port is this client's too, so that both are ports of "VELK" (a second client
    // of that name would be renamed).
    inPort_ = jack_port_register(client_, kJackInputPortName, JACK_DEFAULT_MIDI_TYPE,
                                 JackPortIsInput, 0);
    if (!port_ || !inPort_ || rate_ <= 0 ||
        jack_set_process_callback(client_, Process, this) != 0 ||
        jack_set_buffer_size_callback(client_, BufferSize, this) != 0) {
      *problem = "VELK could not make its JACK MIDI ports.";
      return false;
    }
    jack_on_shutdown(client_, Shutdown, this);
    // A client that closes unregisters its ports first: one notice covers both.
    jack_set_port_registration_callback(client_, PortRegistration, this);
    jack_set_port_connect_callback(client_, PortConnect, this);
    if (jack_activate(client_) != 0) {
      *problem = "The JACK server did not let VELK's client run.";
      return false;
    }
    return true;
  }

  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackMidiClient*>(arg);
    void* buffer = jack_port_get_buffer(self->port_, frames);
    jack_midi_clear_buffer(buffer);
    // The clock is the server's frame time, so that a cycle the server skips (an overloaded
    // machine) moves it on too and later messages keep their frames. Counted on from the first
    // cycle in 64 bits, as the server's count wraps after a day.
    const jack_nframes_t now = jack_last_frame_time(self->client_);
    if (self->cycles_++ == 0) self->lastCycleTime_ = now;
    const int64_t start = self->frames_.load(std::memory_order_relaxed) - self->lastFrames_ +
                          static_cast<jack_nframes_t>(now - self->lastCycleTime_);
    self->lastCycleTime_ = now;
    self->lastFrames_ = frames;
    const int64_t last = static_cast<int64_t>(frames) - 1;
    // What the last cycle's buffer could not take goes first, at this cycle's first frame.
    bool full = !self->WriteCarried(buffer);
    // In order of frame; what is overdue (or sent at once) goes at the cycle's first frame.
    self->queue_.ApplyDue(start + frames, [&](SynthMessage m, int64_t frame) {
      // A track's note-on goes out at the track's level now, not when it was handed over.
      if (m.track >= 0 && KindOf(m.status) == kNoteOn && m.data2 > 0)
        m.data2 = TrackLevels::Velocity(self->levels_.Get(m.track), m.data2);
      // Overdue first: a message sent at once has the lowest frame there is, which minus the
      // clock would overflow.
      const int64_t due = std::max(frame, start) - start;
      const auto offset = static_cast<jack_nframes_t>(std::min(due, last));
      if (!full && Write(buffer, offset, m)) return;
      if (!full) self->fullCycles_.fetch_add(1, std::memory_order_relaxed);
      full = true;  // the rest follows in order, a cycle later
      self->Carry(m);
    });
    self->frames_.store(start + frames, std::memory_order_release);
    self->processed_.fetch_add(1, std::memory_order_release);
    void* in = jack_port_get_buffer(self->inPort_, frames);
    self->ToSink([&](JackInputSink& sink) { sink.Cycle(self->client_, in, frames); });
    return 0;
  }
  // Any JACK thread: hands over to the input's reader, if there is one, counted as in it so that
  // the reader may go only once no callback is.
  template <typename Use>
  void ToSink(Use use) {
    sinkUsers_.fetch_add(1);
    if (JackInputSink* sink = sink_.load()) use(*sink);
    sinkUsers_.fetch_sub(1);
  }
  static bool Write(void* buffer, jack_nframes_t offset, const SynthMessage& m) {
    const jack_midi_data_t bytes[3] = {m.status, m.data1, m.data2};
    return jack_midi_event_write(buffer, offset, bytes, MessageSize(m.status)) == 0;
  }
  // Process thread: keeps a message the port's buffer refused for the next cycle, in order. A
  // full carry drops ordinary messages (counted) but marks a note-off for its key, sent once the
  // carry is through: a note-off is never dropped.
  void Carry(const SynthMessage& m) {
    carried_.fetch_add(1, std::memory_order_relaxed);
    if (carryCount_ < carry_.size()) {
      carry_[carryCount_++] = m;
    } else if (EndsNote(m.status, m.data2)) {
      carriedOff_[static_cast<size_t>(ChannelOf(m.status) * 128 + (m.data1 & 0x7F))] = true;
      anyCarriedOff_ = true;
    } else {
      dropped_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Process thread: writes what was carried at the cycle's first frame; false when the buffer
  // filled again (the rest stays carried, in order).
  bool WriteCarried(void* buffer) {
    size_t written = 0;
    while (written < carryCount_ && Write(buffer, 0, carry_[written])) ++written;
    std::copy(carry_.begin() + static_cast<std::ptrdiff_t>(written),
              carry_.begin() + static_cast<std::ptrdiff_t>(carryCount_), carry_.begin());
    carryCount_ -= written;
    if (carryCount_ > 0) return false;
    if (!anyCarriedOff_) return true;
    for (size_t key = 0; key < carriedOff_.size(); ++key) {
      if (!carriedOff_[key]) continue;
      const SynthMessage off{StatusOf(kNoteOff, static_cast<int>(key / 128)),
                             static_cast<uint8_t>(key % 128), 0};
      if (!Write(buffer, 0, off)) return false;
      carriedOff_[key] = false;
    }
    anyCarriedOff_ = false;
    return true;
  }

 public:
  // The first time the port's buffer was full: what to tell the user, once for the client.
  bool TakeFullBuffer(std::string* message) {
    const uint64_t carried = carried_.load(std::memory_order_relaxed);
    if (carried == 0 || toldFull_.exchange(true)) return false;
    const uint64_t dropped = dropped_.load(std::memory_order_relaxed);
    *message = "The JACK MIDI port's buffer could not take all the messages of a period: " +
               std::to_string(carried) + " went out a period or more late" +
               (dropped > 0 ? ", and " + std::to_string(dropped) + " (none of them a note-off) were left out" : "") +
               ". A larger JACK period, or fewer tracks, leaves more room.";
    return true;
  }
  // Cycles whose port buffer was full; messages carried to a later cycle; messages left out.
  uint64_t fullCycles() const { return fullCycles_.load(std::memory_order_relaxed); }
  uint64_t carried() const { return carried_.load(std::memory_order_relaxed); }

 private:
  static int BufferSize(jack_nframes_t frames, void* arg) {
    static_cast<JackMidiClient*>(arg)->bufferFrames_.store(static_cast<int>(frames),
                                                           std::memory_order_relaxed);
    return 0;
  }
  // JACK's notification thread: only a flag, as for every JACK callback.
  static void PortRegistration(jack_port_id_t /*port*/, int registered, void* arg) {
    if (registered) return;
    auto* self = static_cast<JackMidiClient*>(arg);
    self->portGone_.store(true, std::memory_order_release);
    // A writer that closes unregisters its ports: one more sign that a connection went.
    self->ToSink([](JackInputSink& sink) { sink.ConnectionsChanged(); });
  }
  static void PortConnect(jack_port_id_t, jack_port_id_t, int, void* arg) {
    static_cast<JackMidiClient*>(arg)->ToSink(
        [](JackInputSink& sink) { sink.ConnectionsChanged(); });
  }
  static void Shutdown(void* arg) {
    auto* self = static_cast<JackMidiClient*>(arg);
    // Told before the client is closed, which may cut this thread short.
    self->ToSink([](JackInputSink& sink) { sink.Lost(); });
    self->alive_.store(false, std::memory_order_release);
    // Closed at once, not from here, so that no dead client is left to keep the JACK library on
    // the gone server, whoever opens a client next.
    LostClientCloser::Get(CloseLost).Wake();
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_port_t* inPort_ = nullptr;  // "in", read by the input's sink
  std::atomic<JackInputSink*> sink_{nullptr};
  std::atomic<int> sinkUsers_{0};  // JACK callbacks inside sink_ now
  std::atomic<bool> closed_{false};
  int rate_ = 48000;
  std::atomic<int> bufferFrames_{0};
  std::atomic<int64_t> frames_{0};  // the clock: the end of the last cycle processed
  // The process thread's own: the server's time and length of the last cycle.
  uint64_t cycles_ = 0;
  jack_nframes_t lastCycleTime_ = 0;
  int64_t lastFrames_ = 0;
  std::atomic<uint64_t> processed_{0};  // cycles processed
  // The process thread's: the carry, sized as the queue so that a burst it let through fits, and
  // the note-offs that found it full.
  std::vector<SynthMessage> carry_ = std::vector<SynthMessage>(SynthMessageQueue::kCapacity);
  size_t carryCount_ = 0;
  std::array<bool, 16 * 128> carriedOff_{};
  bool anyCarriedOff_ = false;
  std::atomic<uint64_t> fullCycles_{0}, carried_{0}, dropped_{0};
  std::atomic<bool> toldFull_{false};
  std::atomic<bool> alive_{true};
  std::atomic<bool> portGone_{false};  // a port of the server's was unregistered
  std::mutex producerMutex_;  // one producer at a time; never taken by the process thread
  SynthMessageQueue queue_{/*ownerRenders=*/false};
  TrackLevels levels_;  // read by the process thread as it writes a note-on
  std::mutex clientMutex_;  // guards client_ after Start, for Close
  std::string routed_;      // the port VELK connected "out" to
  std::string toldGone_;    // the port the user was told went away, until connected again
};

class JackMidiDevice : public MidiDevice {
 public:
  // clock: real time, which the server's frames follow; the device's waits and its time after a
  // loss are read on it.
  // target: the port "out" was connected to ("": none); gone: it was not there to connect to.
  JackMidiDevice(std::shared_ptr<JackMidiClient> client, std::string target, bool gone,
                 Clock& clock)
      : client_(std::move(client)), target_(std::move(target)), gone_(gone), clock_(clock),
        afterLoss_(clock) {}
  // Closed after Stop, perhaps just before the process ends: its note-offs go out first.
  ~JackMidiDevice() override {
    if (sentNow_) client_->Drain(clock_);
  }

  double NowMs() override {
    // The server went away: time runs on where the device's clock stopped.
    return client_->alive() ? client_->NowMs() : afterLoss_.NowMs(client_->NowMs());
  }
  void Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override {
    client_->Push(client_->FrameAt(atMs), status, data1, data2);
  }
  void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override {
    sentNow_ = true;
    client_->Push(SynthMessageQueue::kAtOnce, status, data1, data2);
  }
  void CancelScheduled() override { client_->Cancel(); }
  double QueueAheadMs() override { return kQueueAheadMs; }
  bool PlaysLevels() const override { return true; }
  void ScheduleNote(double atMs, uint8_t status, uint8_t data1, uint8_t velocity,
                    int track) override {
    client_->Push(client_->FrameAt(atMs), status, data1, velocity, track);
  }
  void SetLevel(int track, int level) override { client_->SetLevel(track, level); }
  double PeriodMs() override { return client_->PeriodMs(); }
  bool TakesClock() const override { return true; }
  bool TakeProblem(int* error, std::string* message) override {
    if (client_->TakeFullBuffer(message)) return true;
    if (!target_.empty() && !goneTold_ && (gone_ || client_->TargetGone(target_))) {
      gone_ = goneTold_ = true;
      // Found gone again at the next Play: already told.
      if (!client_->TellGone(target_)) return false;
      *error = kMidiDeviceGone;
      *message = std::string(kJackDevicePrefix) + target_ + " went away; VELK plays on " +
                 "\"" + kJackClientName + " " + kJackOwnPortName + "\" alone. Connect it again " +
                 "or choose another device in MIDI > Select Device.";
      return true;
    }
    if (client_->alive() || told_) return false;
    told_ = true;
    JackMidiClient::CloseLost();
    *message = kJackServerLostMessage;
    return true;
  }
  std::string PlaysOn() override {
    if (!gone_) return {};
    return std::string(kJackDevicePrefix) + kJackClientName + " " + kJackOwnPortName + " (" +
           target_ + " gone)";
  }
  bool ServerLost() override {
    if (client_->alive()) return false;
    JackMidiClient::CloseLost();
    return true;
  }

 private:
  std::shared_ptr<JackMidiClient> client_;
  const std::string target_;
  bool gone_ = false;      // the target went away: "out" plays unconnected
  bool goneTold_ = false;
  Clock& clock_;
  ClockAfterLoss afterLoss_;
  bool told_ = false;
  bool sentNow_ = false;
};

// Opens the client on a thread of its own and waits for it a moment: a server that hangs keeps
// the list short, never the window.
std::shared_ptr<JackMidiClient> OpenForListing() {
  if (std::shared_ptr<JackMidiClient> open = JackMidiClient::Current()) return open;
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    std::shared_ptr<JackMidiClient> client;
    bool finished = false;
  };
  auto wait = std::make_shared<Wait>();
  std::thread([wait] {
    std::string problem;
    std::shared_ptr<JackMidiClient> client = JackMidiClient::Open(&problem);
    std::lock_guard<std::mutex> lock(wait->mutex);
    wait->client = std::move(client);
    wait->finished = true;
    SteadyClock().Wake(wait->done);
  }).detach();
  Clock& clock = SteadyClock();
  std::unique_lock<std::mutex> lock(wait->mutex);
  const double give = clock.NowMs() + kListWaitMs;
  while (!wait->finished && clock.NowMs() < give) clock.WaitUntil(lock, wait->done, give);
  return wait->client;
}

}  // namespace

std::vector<std::string> ListJackMidiOutputs() {
  std::shared_ptr<JackMidiClient> client = OpenForListing();
  if (!client) return {};
  std::vector<std::string> names{std::string(kJackClientName) + " " + kJackOwnPortName};
  for (std::string& input : client->MidiInputs()) names.push_back(std::move(input));
  return names;
}

std::shared_ptr<JackInputClient> OpenJackInputClient(std::string* problem) {
  return JackMidiClient::Open(problem);
}

bool JackMidiClientOpen() { return JackMidiClient::Current() != nullptr; }

void CloseLostJackMidiClient() { JackMidiClient::CloseLost(); }

std::unique_ptr<MidiDevice> OpenJackMidiOutput(const std::string& target, std::string* problem,
                                               Clock& clock) {
  std::shared_ptr<JackMidiClient> client = JackMidiClient::Open(problem);
  if (!client) {
    if (problem->empty()) *problem = "No JACK server is running (VELK never starts one).";
    return nullptr;
  }
  const JackMidiClient::Routed routed = client->Route(target, problem);
  if (routed == JackMidiClient::Routed::kFailed) return nullptr;
  return std::make_unique<JackMidiDevice>(std::move(client), target,
                                          routed == JackMidiClient::Routed::kGone, clock);
}

}  // namespace velk

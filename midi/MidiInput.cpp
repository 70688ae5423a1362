// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiInput.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "midi/AlsaInput.h"
#include "midi/HeldNotes.h"
#include "midi/JackMidiInput.h"
#include "midi/JackMidiOutput.h"
#include "midi/JackServer.h"
#include "midi/MidiDevice.h"
#include "midi/MidiInputParser.h"

namespace velk {
namespace {

// How often the input thread looks round when nothing wakes it (a burst's end, a lost server).
constexpr int kIdlePollMs = 50;
// Drops with less than this between them are one burst, told once, at its end; a burst that goes
// on is told this often.
constexpr double kBurstQuietMs = 1000;
// A burst that keeps dropping is still told once it has lasted this long, so a steady flood is
// reported about every five seconds instead of never.
constexpr double kBurstLongestMs = 5000;
// Messages a batch of ALSA events can hold before they are handed on; more are dropped, counted.
constexpr size_t kAlsaBatchMessages = 4096;

}  // namespace

// ALSA sources come first, then JACK sources under kJackDevicePrefix; Connect and Close tell the
// two kinds apart by that prefix.
std::vector<std::string> MidiInputSourceNames() {
  std::vector<std::string> names;
  for (const AlsaPort& p : ListAlsaInputSources()) names.push_back(p.name);
  for (const std::string& port : ListJackMidiSources()) names.push_back(kJackDevicePrefix + port);
  return names;
}

struct MidiInput::Impl {
  // Reserved once, so filling the batch up to its cap inside the sequencer's read never
  // reallocates.
  explicit Impl(MidiInputListener l) : listener(std::move(l)) { alsaBatch.reserve(kAlsaBatchMessages); }

  // What one path brings in: decoded on its own, and its notes held on their own.
  struct Path {
    MidiInputParser parser;
    HeldNotes held;
  };

  MidiInputListener listener;
  // An eventfd that wakes the input thread's poll; it is also handed to JackMidiInput::Open.
  int wakeFd = -1;
  std::unique_ptr<AlsaInput> alsa;
  std::unique_ptr<JackMidiInput> jack;
  std::thread thread;
  std::atomic<bool> stop{false};
  // Set by Connect on the controlling thread and exchanged back to false by the input thread, so
  // held notes are only ever released on the input thread.
  std::atomic<bool> releaseAlsa{false}, releaseJack{false};

  // Input thread's.
  Path alsaPath, jackPath;
  std::vector<MidiInputMessage> alsaBatch;
  // droppedSeen is the drop total already noticed; burstFrom is the total when the current burst
  // began, so a report counts only that burst's drops.
  uint64_t droppedSeen = 0, burstFrom = 0;
  bool inBurst = false;
  double burstStartMs = 0, lastDropMs = 0;
  bool jackLostTold = false;

  // Written by the input thread and read by stats() from any thread; each counter stands alone, so
  // relaxed order is enough.
  std::atomic<uint64_t> received{0}, alsaDropped{0}, jackDropped{0}, sysex{0}, malformed{0};
  mutable std::mutex mutex;  // problems and connected
  std::deque<std::string> problems;
  std::string connected;

  void Tell(std::string message) {
    std::lock_guard<std::mutex> lock(mutex);
    problems.push_back(std::move(message));
  }
  void WakeThread() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
  }
  uint64_t Dropped() const {
    return alsaDropped.load(std::memory_order_relaxed) + jackDropped.load(std::memory_order_relaxed);
  }

  // Every message passes through the path's HeldNotes before the listener, so Release can end what
  // that source left sounding.
  void Deliver(Path& path, const MidiInputMessage& m) {
    path.held.Take(m);
    listener(m);
    received.fetch_add(1, std::memory_order_relaxed);
  }
  void Release(Path& path) {
    // The note-offs ReleaseAll makes are delivered like incoming messages and count as received;
    // the parser is reset so that a message cut off by the loss is not completed by later bytes.
    path.held.ReleaseAll(SteadyNowMs(), [&](const MidiInputMessage& off) { Deliver(path, off); });
    path.parser.Reset();
  }
  void UpdateCounts() {
    if (jack) jackDropped.store(jack->dropped(), std::memory_order_relaxed);
    sysex.store(alsaPath.parser.sysexSkipped() + jackPath.parser.sysexSkipped(),
                std::memory_order_relaxed);
    malformed.store(alsaPath.parser.malformed() + jackPath.parser.malformed(),
                    std::memory_order_relaxed);
  }

  void ReadAlsa() {
    AlsaInput::ReadResult result;
    do {
      alsaBatch.clear();
      // Every message of one read is stamped with the time the read began.
      const double now = SteadyNowMs();
      // Decoded under the sequencer's lock into a batch of fixed size; handed on after it.
      result = alsa->Read([&](std::span<const uint8_t> bytes) {
        for (uint8_t byte : bytes) {
          MidiInputMessage m;
          m.atMs = now;
          if (!alsaPath.parser.Feed(byte, &m)) continue;
          // Past kAlsaBatchMessages in one read, the remaining messages are counted as dropped,
          // not delivered.
          if (alsaBatch.size() < kAlsaBatchMessages)
            alsaBatch.push_back(m);
          else
            alsaDropped.fetch_add(1, std::memory_order_relaxed);
        }
      });
      for (const MidiInputMessage& m : alsaBatch) Deliver(alsaPath, m);
      // An overrun counts as one drop, whatever the sequencer lost.
      if (result.overrun) alsaDropped.fetch_add(1, std::memory_order_relaxed);
      if (result.connectionGone) Release(alsaPath);
      if (!result.sourceGone.empty()) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          // connected is cleared only if it still names the gone source, so a different connection
          // made since is kept.
          if (connected == result.sourceGone) connected.clear();
        }
        Tell("The MIDI source " + result.sourceGone +
             " went away; VELK goes on listening on \"" + kOwnInputPortName + "\".");
      }
    } while (result.more && !stop.load());
  }

  void ReadJack() {
    JackMidiInput::Piece piece;
    // Pieces already queued are delivered before the loss is looked at.
    while (jack->Pop(&piece)) {
      for (uint8_t i = 0; i < piece.size; ++i) {
        MidiInputMessage m;
        m.atMs = piece.atMs;
        if (jackPath.parser.Feed(piece.bytes[i], &m)) Deliver(jackPath, m);
      }
    }
    if (jack->lost()) {
      // Closed here, off JACK's threads, so that no dead client keeps the library on the server.
      jack->Close();
      Release(jackPath);
      // Open resets jackLostTold, so the loss is told once for each Open.
      if (!jackLostTold) {
        jackLostTold = true;
        std::string source;
        {
          std::lock_guard<std::mutex> lock(mutex);
          // A JACK connection dies with the server: connected is emptied by swapping it into a
          // local that is then discarded.
          if (connected.rfind(kJackDevicePrefix, 0) == 0) connected.swap(source);
        }
        Tell(std::string("The JACK server has stopped; VELK's JACK MIDI input is closed") +
             (alsa ? ", and \"" + std::string(kOwnInputPortName) + "\" still listens." : "."));
      }
      // Nothing more is asked of the closed input.
      return;
    }
    // JACK joins its writers on one port: which of them held a note is not known, and a note-off
    // for a key still held elsewhere does less harm than a key held for ever.
    if (jack->TakeConnectionLost()) Release(jackPath);
    const std::string gone = jack->TakeSourceGone();
    if (!gone.empty()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        // connected holds the prefixed name, so the gone port is compared with the prefix added.
        if (connected == kJackDevicePrefix + gone) connected.clear();
      }
      Tell(std::string(kJackDevicePrefix) + gone + " went away; VELK goes on listening on " +
           jack->portName() + ".");
    }
  }

  void WatchDrops() {
    // E.g. drops at t=0 and t=400 that then stop are told together at the first check from t=1400
    // on; drops every 100 ms keep the burst open until t=5000.
    const uint64_t dropped = Dropped();
    const double now = SteadyNowMs();
    if (dropped > droppedSeen) {
      if (!inBurst) {
        inBurst = true;
        burstFrom = droppedSeen;
        burstStartMs = now;
      }
      lastDropMs = now;
      droppedSeen = dropped;
    }
    if (inBurst && (now - lastDropMs >= kBurstQuietMs || now - burstStartMs >= kBurstLongestMs)) {
      Tell("MIDI input is coming faster than VELK can take it: " +
           std::to_string(dropped - burstFrom) + " messages were dropped.");
      inBurst = false;
    }
  }

  void Run() {
    std::vector<pollfd> fds;
    while (!stop.load()) {
      // The wake eventfd is always fds[0], so every later entry is ALSA's; the descriptors are
      // fetched again on each pass.
      fds.assign(1, pollfd{wakeFd, POLLIN, 0});
      if (alsa)
        for (const pollfd& fd : alsa->PollDescriptors()) fds.push_back(fd);
      ::poll(fds.data(), fds.size(), kIdlePollMs);
      if (fds[0].revents & POLLIN) {
        // Reading the eventfd resets its counter, so the next poll blocks again.
        uint64_t count;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
      }
      bool alsaReady = false;
      for (size_t i = 1; i < fds.size(); ++i) alsaReady = alsaReady || (fds[i].revents & POLLIN);
      if (alsaReady) ReadAlsa();
      // JACK is read on every pass, woken or not, so its loss is noticed within kIdlePollMs.
      if (jack) ReadJack();
      // Releases come after the reads, so notes read in this same pass are ended too.
      if (releaseAlsa.exchange(false)) Release(alsaPath);
      if (releaseJack.exchange(false)) Release(jackPath);
      UpdateCounts();
      WatchDrops();
    }
    // Whatever is still held ends with the input.
    Release(alsaPath);
    Release(jackPath);
    UpdateCounts();
  }
};

MidiInput::MidiInput(MidiInputListener listener) : impl_(std::make_unique<Impl>(std::move(listener))) {}

MidiInput::~MidiInput() { Close(); }

std::string MidiInput::Open() {
  // Close comes first, so reopening stops the old thread and ports before new ones are made.
  Close();
  Impl& d = *impl_;
  // Non-blocking, so neither WakeThread's write nor the drain in Run can block.
  d.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (d.wakeFd < 0) return "VELK could not start its MIDI input.";
  d.alsa = AlsaInput::Open();
  std::string problem;
  d.jack = JackMidiInput::Open(d.wakeFd, &problem);
  d.jackLostTold = false;
  d.stop = false;
  // The thread starts even when no port opened; it then only polls the eventfd until Close.
  d.thread = std::thread([&d] { d.Run(); });
  // With a sequencer present but no port, VELK's own port could not be made; otherwise JACK's
  // reason, as JackMidiInput::Open gave it, is returned.
  if (!d.alsa && !d.jack && AlsaSequencerAvailable())
    return "VELK could not make its MIDI input port \"" + std::string(kOwnInputPortName) + "\".";
  if (!d.alsa && !d.jack) return problem;
  return {};
}

std::string MidiInput::Connect(const std::string& source) {
  Impl& d = *impl_;
  const std::string prefix = kJackDevicePrefix;
  std::string before;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    before = d.connected;
  }
  // The connection VELK made before goes, and so do the notes it left held.
  const bool beforeJack = before.rfind(prefix, 0) == 0;
  if (!before.empty()) {
    if (beforeJack && d.jack) d.jack->Connect("");
    if (!beforeJack && d.alsa) d.alsa->Connect("");
    (beforeJack ? d.releaseJack : d.releaseAlsa).store(true);
    // Before Open there is no thread to wake.
    if (d.wakeFd >= 0) d.WakeThread();
  }
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // Cleared before connecting, so a failed connect leaves none recorded.
    d.connected.clear();
  }
  if (source.empty()) return {};
  std::string problem;
  if (source.rfind(prefix, 0) == 0) {
    // A lost JACK input takes no connection until Open makes a new one.
    if (!d.jack || d.jack->lost()) return "No JACK server is running (VELK never starts one).";
    problem = d.jack->Connect(source.substr(prefix.size()));
  } else {
    if (!d.alsa) return "The ALSA sequencer is not available on this machine.";
    problem = d.alsa->Connect(source);
  }
  if (!problem.empty()) return problem;
  // The source is recorded only once its connection succeeded.
  std::lock_guard<std::mutex> lock(d.mutex);
  d.connected = source;
  return {};
}

std::string MidiInput::connected() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connected;
}

void MidiInput::Close() {
  Impl& d = *impl_;
  // Without a running thread (never opened, or already closed) nothing happens, so the destructor
  // after Close is a no-op.
  if (!d.thread.joinable()) return;
  // The connection is undone while the ports still exist.
  Connect("");
  d.stop = true;
  d.WakeThread();
  // Joined before the inputs are reset: the thread uses them until Run returns, and Run releases
  // the held notes to the listener on its way out.
  d.thread.join();
  d.jack.reset();
  d.alsa.reset();
  ::close(d.wakeFd);
  // -1 marks that no eventfd is open, which Connect checks before waking.
  d.wakeFd = -1;
}

uint64_t MidiInput::activity() const { return impl_->received.load(std::memory_order_relaxed); }

MidiInputStats MidiInput::stats() const {
  MidiInputStats s;
  s.received = impl_->received.load(std::memory_order_relaxed);
  // ALSA and JACK drops are summed, as WatchDrops counts them.
  s.dropped = impl_->Dropped();
  s.sysexSkipped = impl_->sysex.load(std::memory_order_relaxed);
  s.malformed = impl_->malformed.load(std::memory_order_relaxed);
  return s;
}

bool MidiInput::TakeProblem(std::string* message) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Problems come out in the order they were told, each one once.
  if (impl_->problems.empty()) return false;
  *message = std::move(impl_->problems.front());
  impl_->problems.pop_front();
  return true;
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bench's own JACK client: it plays into `VELK:in` at exact frames and records what comes out
// of `VELK:out` with the frame each message came at.
//
// Threads: the main thread queues messages (Send) and reads what was recorded (received, In); the
// process callback takes the queued messages due in its cycle and records the incoming ones. Both
// arrays are allocated at Open and handed over by an atomic count each, so the process callback
// never locks, allocates or waits.

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velk_bench {

struct FramedMessage {
  uint32_t frame = 0;
  uint8_t size = 0;
  uint8_t bytes[3] = {0, 0, 0};
};

class TestClient {
 public:
  TestClient() = default;
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // Opens the client (MIDI ports "out" and "in", audio inputs "left" and "right") with room for
  // so many messages each way and so many cycles' peaks; "" when done, else why not.
  std::string Open(const char* name, size_t capacity);
  void Close();
  // Connects "out" to `VELK:in` and `VELK:out` to "in" where those ports exist and are not
  // connected yet; true when both are connected.
  bool ConnectToVelk();
  // The port of VELK's input that ConnectToVelk found ("" before).
  const std::string& velkIn() const { return velkIn_; }
  // Connects the audio outputs of the built-in synthesizer ("VELK synthesizer:...") to "left" and
  // "right"; true when they are connected.
  bool ConnectToSynthesizer();

  uint32_t sampleRate() const { return rate_; }
  // The frame the server is at now (an estimate between cycles).
  uint32_t Now() const;
  uint32_t FramesOf(double ms) const { return static_cast<uint32_t>(ms * rate_ / 1000.0 + 0.5); }
  double MsOf(int64_t frames) const { return 1000.0 * static_cast<double>(frames) / rate_; }

  // Queues a message for frame; frames must not go back. False when the queue is full.
  bool Send(uint32_t frame, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0, int size = 3);
  // The last frame queued: the next Send may not be earlier.
  uint32_t lastQueued() const { return lastQueued_; }
  // Messages whose frame had passed when their cycle came (sent at the start of the cycle).
  uint64_t late() const { return late_.load(std::memory_order_relaxed); }

  // Messages recorded from `VELK:out` so far, in order.
  size_t received() const { return inCount_.load(std::memory_order_acquire); }
  const FramedMessage& In(size_t i) const { return in_[i]; }
  uint64_t inDropped() const { return inDropped_.load(std::memory_order_relaxed); }

  // The loudest sample of each process cycle on the audio inputs (their mean), from its first frame.
  struct Peak {
    uint32_t frame;
    float level;
  };
  size_t peaks() const { return peakCount_.load(std::memory_order_acquire); }
  const Peak& PeakAt(size_t i) const { return peaks_[i]; }

 private:
  static int Process(jack_nframes_t frames, void* self);
  void Cycle(jack_nframes_t frames);

  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_port_t* in_port_ = nullptr;
  jack_port_t* audio_[2] = {nullptr, nullptr};
  uint32_t rate_ = 48000;
  std::string velkIn_;

  std::vector<FramedMessage> queue_;
  std::atomic<size_t> queued_{0};  // written by the main thread
  size_t next_ = 0;                // the process callback's own
  uint32_t lastQueued_ = 0;
  std::atomic<uint64_t> late_{0};

  std::vector<FramedMessage> in_;
  std::atomic<size_t> inCount_{0};  // written by the process callback
  std::atomic<uint64_t> inDropped_{0};

  std::vector<Peak> peaks_;
  std::atomic<size_t> peakCount_{0};  // written by the process callback
};

}  // namespace velk_bench

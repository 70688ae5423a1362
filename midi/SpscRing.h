// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fixed-capacity ring of values handed from one producer thread to one consumer thread without
// locks: the producer writes a slot and then publishes it, the consumer reads a slot and then
// frees it. Neither ever waits or allocates after construction.
//
// Threads: TryPush from one producer at a time, TryPop from one consumer at a time. Producers on
// several threads must take turns under a lock of their own; the consumer takes none.

#include <atomic>
#include <bit>
#include <cstddef>
#include <vector>

namespace velk {

template <typename T>
class SpscRing {
 public:
  // Room for at least capacity values (rounded up to a power of two).
  explicit SpscRing(size_t capacity)
      : slots_(std::bit_ceil(capacity < 1 ? size_t{1} : capacity)), mask_(slots_.size() - 1) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  size_t capacity() const { return slots_.size(); }

  // Producer: false when the ring is full.
  bool TryPush(const T& value) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == slots_.size()) return false;
    slots_[tail & mask_] = value;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer: false when the ring is empty.
  bool TryPop(T* value) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    *value = slots_[head & mask_];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::vector<T> slots_;
  const size_t mask_;
  // Apart, so that the two threads do not share a cache line when they move them.
  alignas(64) std::atomic<size_t> head_{0};  // written by the consumer
  alignas(64) std::atomic<size_t> tail_{0};  // written by the producer
};

}  // namespace velk

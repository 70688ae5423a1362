// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/SynthMessageQueue.h"

#include <cassert>
#include <chrono>
#include <thread>

#include "midi/MidiBytes.h"

namespace velk {

SynthMessageQueue::SynthMessageQueue(bool ownerRenders, int capacity, int reserve)
    : ownerRenders_(ownerRenders),
      capacity_(static_cast<uint64_t>(std::max(capacity, 1))),
      ordinaryLimit_(capacity_ - std::min(static_cast<uint64_t>(std::max(reserve, 0)),
                                          capacity_ - 1)),
      ring_(capacity_) {
  store_.reserve(capacity_);
}

bool SynthMessageQueue::EndsNotes(const SynthMessage& m) {
  return EndsNote(m.status, m.data2) ||
         (KindOf(m.status) == kControlChange && m.data1 == kAllNotesOff);
}

bool SynthMessageQueue::Push(int64_t frame, SynthMessage message) {
  return Hand({frame, message, false}, EndsNotes(message));
}

void SynthMessageQueue::Cancel() { Hand({0, {}, true}, true); }

bool SynthMessageQueue::Hand(const Handed& h, bool endsNotes) {
  if (ownerRenders_) {
    if (!ring_.TryPush(h)) {
      TakeHandedOver();  // the owner's thread is the consumer too
      ring_.TryPush(h);
    }
    ++handed_;
  } else {
    uint64_t held = Held();
    if (!endsNotes && held >= ordinaryLimit_) {
      dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      return false;
    }
    if (held >= capacity_) {
      waitedForRoom_.store(waitedForRoom_.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
      // The audio thread frees room at its next block for every message that has fallen due.
      for (int spins = 0; (held = Held()) >= capacity_; ++spins) {
        if (spins < 64)
          std::this_thread::yield();
        else
          std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    // Cannot fail: the ring never holds more than is held in all.
    ring_.TryPush(h);
    ++handed_;
  }
  const uint64_t held = Held();
  if (held > peakHeld_.load(std::memory_order_relaxed))
    peakHeld_.store(held, std::memory_order_relaxed);
  return true;
}

void SynthMessageQueue::TakeHandedOver() {
  Handed h;
  while (ring_.TryPop(&h)) {
    if (!h.cancel) {
      // Live, what is held never exceeds the room reserved: the audio thread never allocates.
      assert(ownerRenders_ || store_.size() < store_.capacity());
      store_.push_back({h.frame, order_++, h.message});
      std::push_heap(store_.begin(), store_.end(), Later);
      continue;
    }
    // Everything in the store was handed over before the marker: the scheduled part goes, what
    // was sent at once stays. No allocation: the kept entries move down in place.
    const auto kept = std::remove_if(store_.begin(), store_.end(),
                                     [](const Pending& p) { return p.frame != kAtOnce; });
    retired_ += static_cast<uint64_t>(store_.end() - kept) + 1;  // and the marker
    store_.erase(kept, store_.end());
    std::make_heap(store_.begin(), store_.end(), Later);
  }
  retiredShared_.store(retired_, std::memory_order_release);
}

SynthQueueStats SynthMessageQueue::stats() const {
  return {dropped_.load(std::memory_order_relaxed), waitedForRoom_.load(std::memory_order_relaxed),
          peakHeld_.load(std::memory_order_relaxed)};
}

}  // namespace velk

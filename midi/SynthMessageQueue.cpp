// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/SynthMessageQueue.h"

#include <cassert>

#include "midi/MidiBytes.h"

namespace velk {

SynthMessageQueue::SynthMessageQueue(bool ownerRenders, int capacity, int reserve)
    : ownerRenders_(ownerRenders),
      capacity_(static_cast<uint64_t>(std::max(capacity, 1))),
      ordinaryLimit_(capacity_ - std::min(static_cast<uint64_t>(std::max(reserve, 0)),
                                          capacity_ - 1)),
      ring_(capacity_) {
  store_.reserve(capacity_);
  for (auto& due : offDue_) due.store(kNone, std::memory_order_relaxed);
}

bool SynthMessageQueue::EndsNotes(const SynthMessage& m) {
  return EndsNote(m.status, m.data2) ||
         (KindOf(m.status) == kControlChange && m.data1 == kAllNotesOff);
}

size_t SynthMessageQueue::MapEntry(const SynthMessage& m) {
  const auto channel = static_cast<size_t>(ChannelOf(m.status));
  if (KindOf(m.status) == kControlChange) return 16 * 128 + channel;
  return channel * 128 + (m.data1 & 0x7F);
}

SynthMessage SynthMessageQueue::MappedMessage(size_t entry) {
  if (entry >= 16 * 128)
    return {StatusOf(kControlChange, static_cast<int>(entry - 16 * 128)), kAllNotesOff, 0};
  return {StatusOf(kNoteOff, static_cast<int>(entry / 128)), static_cast<uint8_t>(entry % 128), 0};
}

bool SynthMessageQueue::Push(int64_t frame, SynthMessage message) {
  const Handed h{frame, handed_, message};
  if (ownerRenders_) {
    if (!ring_.TryPush(h)) {
      TakeHandedOver();  // the owner's thread is the consumer too
      ring_.TryPush(h);
    }
  } else {
    const uint64_t held = Held();
    const bool endsNotes = EndsNotes(message);
    if (held >= capacity_ || (!endsNotes && held >= ordinaryLimit_)) {
      if (!endsNotes) {
        dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return false;
      }
      Map(frame, message);
      return true;
    }
    // Cannot fail: the ring never holds more than is held in all.
    ring_.TryPush(h);
  }
  ++handed_;
  const uint64_t held = Held();
  if (held > peakHeld_.load(std::memory_order_relaxed))
    peakHeld_.store(held, std::memory_order_relaxed);
  return true;
}

void SynthMessageQueue::Map(int64_t frame, const SynthMessage& m) {
  std::atomic<int64_t>& due = offDue_[MapEntry(m)];
  int64_t old = due.load(std::memory_order_relaxed);
  // The latest frame wins: a note started between two note-offs of its key is ended too.
  while (!due.compare_exchange_weak(old, old == kNone ? frame : std::max(old, frame),
                                    std::memory_order_release, std::memory_order_relaxed)) {
  }
  mapUsed_.store(true, std::memory_order_release);
  mapped_.store(mapped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void SynthMessageQueue::Cancel() {
  cancelBefore_.store(handed_, std::memory_order_release);
  // What the map holds was scheduled before the cancellation too; as a note-off it goes at once.
  for (auto& due : offDue_) {
    int64_t old = due.load(std::memory_order_acquire);
    while (old != kNone && !due.compare_exchange_weak(old, kAtOnce)) {
    }
  }
  if (ownerRenders_) TakeHandedOver();
}

void SynthMessageQueue::TakeHandedOver() {
  // The mark is read before the ring, so every message it covers is either in the store already
  // or still in the ring.
  const uint64_t cancelBefore = cancelBefore_.load(std::memory_order_acquire);
  if (cancelBefore != cancelSwept_) {
    // The scheduled part goes, what was sent at once stays. No allocation: the kept entries move
    // down in place.
    const auto kept = std::remove_if(store_.begin(), store_.end(), [&](const Pending& p) {
      return p.frame != kAtOnce && p.order < cancelBefore;
    });
    retired_ += static_cast<uint64_t>(store_.end() - kept);
    store_.erase(kept, store_.end());
    std::make_heap(store_.begin(), store_.end(), Later);
    cancelSwept_ = cancelBefore;
  }
  Handed h;
  while (ring_.TryPop(&h)) {
    if (h.frame != kAtOnce && h.order < cancelSwept_) {
      ++retired_;
      continue;
    }
    // Live, what is held never exceeds the room reserved: the audio thread never allocates.
    assert(ownerRenders_ || store_.size() < store_.capacity());
    store_.push_back({h.frame, h.order, h.message});
    std::push_heap(store_.begin(), store_.end(), Later);
  }
  retiredShared_.store(retired_, std::memory_order_release);
}

SynthQueueStats SynthMessageQueue::stats() const {
  return {dropped_.load(std::memory_order_relaxed), mapped_.load(std::memory_order_relaxed),
          peakHeld_.load(std::memory_order_relaxed)};
}

}  // namespace velk

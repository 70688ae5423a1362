// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The messages waiting for the built-in synthesizer, handed from the threads that schedule them to
// the audio thread that plays them, without the audio thread ever locking, waiting or allocating.
//
// Producers put messages into a lock-free ring. At each block the audio thread moves them into a
// store of its own, ordered by due frame (a binary heap; equal frames keep the order they were
// handed over in), and applies the ones that are due. A cancellation takes effect in order: it
// removes every scheduled message handed over before it, and keeps those sent at once.
//
// Capacity. Messages are counted from the moment they are handed over until they are applied or
// cancelled, in the ring and the store together. While an audio thread runs, never more than
// capacity are held, and the ring and the store each have room for that many: neither overflows,
// and the store, reserved up front, never allocates.
//
// Full. An ordinary message (note-on, program change, controller) is refused when fewer than
// `reserve` places are left: dropped and counted. Note-offs (and note-ons of velocity 0) and All
// Notes Off may use the reserve, so a full queue of note-ons never keeps a note from ending.
// Should even the reserve be used up, a message that ends notes goes into the note-off map
// instead: one entry per channel and key (and one per channel for All Notes Off) holding the
// latest frame such a message is due at. The map cannot overflow, the producer never waits, and
// the audio thread applies each entry once its frame is due, after the queue's messages of that
// block, so that it ends whatever the queue started before it. A note-off is never lost; a burst
// of them for one key may end the key once, at the latest of their frames.
//
// Cancel does not travel through the queue: it raises a mark (every message handed over before
// it) that the audio thread reads at its next block, so that cancelling never waits for room
// either. Note-offs waiting in the map go at once.
//
// When no audio thread runs (rendering offline), the owner both hands messages over and renders,
// on one thread: nothing is refused; the producer moves the ring into the store itself when the
// ring is full, and the store grows as needed, as nothing runs in real time.
//
// Threads: Push and Cancel from one producer at a time (a caller with several producer threads
// makes them take turns under its own lock), ApplyDue from the audio thread at the same time.
// Offline, every call from the owner's thread, one at a time. stats() from any thread.

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "midi/SpscRing.h"

namespace velk {

struct SynthMessage {
  uint8_t status, data1, data2;
  int8_t track = -1;  // a note-on's track, whose level sets its velocity as it is played; or -1
};

struct SynthQueueStats {
  uint64_t dropped = 0;   // ordinary messages refused for want of room
  uint64_t mapped = 0;    // note-offs and All Notes Off that found no room and went to the map
  uint64_t peakHeld = 0;  // the most messages held at once
};

class SynthMessageQueue {
 public:
  // Live, the output library hands a message over at most its look-ahead (kQueueAheadMs) before
  // it is due, and the audio thread applies it within one audio period (a few milliseconds) of
  // that; so the queue holds what the player hands over within one look-ahead window. That is at
  // most two buffers of events (kBufferEvents records, one of them the end marker: 3999 events
  // each) - a block whose events share one tick, then the next one - 7998 messages; then Stop's
  // cancellation, a note-off for each of 16 x 128 keys and All Notes Off on 16 channels (2065),
  // and Play's 16 program changes: 10079 in all. 16384 leaves more than half as much again. (The
  // block builder writes at most 32 events a block, so in practice the queue holds a few dozen.)
  static constexpr int kCapacity = 16384;
  // Room kept for messages that end notes: all of one Stop's silencing (2065) twice over.
  static constexpr int kNoteOffReserve = 4096;
  // The frame of messages sent at once: before anything scheduled.
  static constexpr int64_t kAtOnce = INT64_MIN;

  // ownerRenders: no audio thread runs, the owner renders (see above).
  explicit SynthMessageQueue(bool ownerRenders, int capacity = kCapacity,
                             int reserve = kNoteOffReserve);
  SynthMessageQueue(const SynthMessageQueue&) = delete;
  SynthMessageQueue& operator=(const SynthMessageQueue&) = delete;

  // Producer: hands over a message due at frame (kAtOnce: at the next block). False when it was
  // dropped for want of room; a message that ends notes is never dropped. Never waits.
  bool Push(int64_t frame, SynthMessage message);
  // Producer: forgets every scheduled message handed over so far and not yet applied.
  void Cancel();

  // Audio thread: takes what was handed over, then calls apply(message) - or apply(message,
  // frame), where the frame is wanted - for every message due before limit, in order of frame.
  template <typename Apply>
  void ApplyDue(int64_t limit, Apply&& apply) {
    auto give = [&apply](const SynthMessage& m, int64_t frame) {
      if constexpr (std::is_invocable_v<Apply, const SynthMessage&, int64_t>)
        apply(m, frame);
      else
        apply(m);
    };
    TakeHandedOver();
    while (!store_.empty() && store_.front().frame < limit) {
      std::pop_heap(store_.begin(), store_.end(), Later);
      give(store_.back().message, store_.back().frame);
      store_.pop_back();
      ++retired_;
    }
    retiredShared_.store(retired_, std::memory_order_release);
    if (!mapUsed_.exchange(false, std::memory_order_acquire)) return;
    bool left = false;
    for (size_t k = 0; k < offDue_.size(); ++k) {
      int64_t due = offDue_[k].load(std::memory_order_acquire);
      if (due == kNone) continue;
      // A producer raising the frame meanwhile makes the exchange fail: the entry waits on.
      if (due >= limit || !offDue_[k].compare_exchange_strong(due, kNone)) {
        left = true;
        continue;
      }
      give(MappedMessage(k), due);
    }
    if (left) mapUsed_.store(true, std::memory_order_release);
  }

  SynthQueueStats stats() const;

 private:
  struct Handed {  // one slot of the ring
    int64_t frame;
    uint64_t order;  // the number of messages handed over before it
    SynthMessage message;
  };
  struct Pending {  // one message in the store
    int64_t frame;
    uint64_t order;  // the order of handing over, among equal frames
    SynthMessage message;
  };
  // The heap's order: the earliest frame, and of equal frames the first handed over, on top.
  static bool Later(const Pending& a, const Pending& b) {
    return a.frame != b.frame ? a.frame > b.frame : a.order > b.order;
  }
  static bool EndsNotes(const SynthMessage& m);
  // The map's entries: 16 x 128 keys, then All Notes Off of each channel.
  static constexpr size_t kMapEntries = 16 * 128 + 16;
  static constexpr int64_t kNone = INT64_MAX;  // an entry with nothing due
  static size_t MapEntry(const SynthMessage& m);
  static SynthMessage MappedMessage(size_t entry);

  // Producer side: puts a message that ends notes into the map, due at frame or later.
  void Map(int64_t frame, const SynthMessage& m);
  uint64_t Held() const { return handed_ - retiredShared_.load(std::memory_order_acquire); }

  // Consumer side: moves the ring's contents into the store, honouring cancellations.
  void TakeHandedOver();

  const bool ownerRenders_;
  const uint64_t capacity_;
  const uint64_t ordinaryLimit_;  // ordinary messages only while fewer than this are held
  SpscRing<Handed> ring_;

  // The producer's: messages handed over, ever.
  uint64_t handed_ = 0;
  // The consumer's: messages applied or cancelled, ever; published for the producer's count of
  // what is held.
  uint64_t retired_ = 0;
  std::atomic<uint64_t> retiredShared_{0};
  // Scheduled messages handed over before this many are cancelled: raised by the producer, read
  // by the consumer, which remembers what it has swept.
  std::atomic<uint64_t> cancelBefore_{0};
  uint64_t cancelSwept_ = 0;
  std::vector<Pending> store_;  // a heap by Later; room for capacity_ reserved up front

  // The note-off map: written by the producer (raised) and the consumer (cleared, by exchange).
  std::array<std::atomic<int64_t>, kMapEntries> offDue_;
  std::atomic<bool> mapUsed_{false};  // some entry may be set

  // Written by the producer only, read by anyone.
  std::atomic<uint64_t> dropped_{0}, mapped_{0}, peakHeld_{0};
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/NoteLane.h"

#include <algorithm>

namespace velk {
namespace {

uint64_t PackTime(const LaneNote& n) {
  return uint64_t{static_cast<uint32_t>(n.start)} << 32 | static_cast<uint32_t>(n.duration);
}

uint64_t PackSound(const LaneNote& n) {
  return static_cast<uint64_t>(n.pitch & 0x7F) | static_cast<uint64_t>(n.velocity & 0x7F) << 8 |
         uint64_t{n.seedReplay} << 16 | static_cast<uint64_t>(n.tone) << 17;
}

LaneNote Unpack(uint64_t time, uint64_t sound) {
  LaneNote n;
  n.start = static_cast<int32_t>(static_cast<uint32_t>(time >> 32));
  n.duration = static_cast<int32_t>(static_cast<uint32_t>(time));
  n.pitch = static_cast<int32_t>(sound & 0x7F);
  n.velocity = static_cast<int32_t>(sound >> 8 & 0x7F);
  n.seedReplay = (sound >> 16 & 1) != 0;
  n.tone = static_cast<ToneClass>(sound >> 17 & 3);
  return n;
}

}  // namespace

NoteLane::NoteLane() = default;

void NoteLane::Restart(const LaneInfo& info) {
  SetInfo(info);
  first_.store(written_.load(std::memory_order_relaxed), std::memory_order_release);
}

void NoteLane::Add(const LaneNote& note) {
  // Only this thread writes written_, so a relaxed read sees its own last store.
  const uint64_t index = written_.load(std::memory_order_relaxed);
  Slot& slot = slots_[index % kCapacity];
  slot.sequence.store(2 * index + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.time.store(PackTime(note), std::memory_order_relaxed);
  slot.sound.store(PackSound(note), std::memory_order_relaxed);
  slot.sequence.store(2 * index + 2, std::memory_order_release);
  written_.store(index + 1, std::memory_order_release);
}

void NoteLane::SetInfo(const LaneInfo& info) {
  barTicks_.store(info.barTicks, std::memory_order_relaxed);
  lowPitch_.store(info.lowPitch, std::memory_order_relaxed);
  highPitch_.store(info.highPitch, std::memory_order_relaxed);
  muted_.store(info.muted, std::memory_order_relaxed);
}

LaneInfo NoteLane::info() const {
  LaneInfo info;
  info.barTicks = barTicks_.load(std::memory_order_relaxed);
  info.lowPitch = lowPitch_.load(std::memory_order_relaxed);
  info.highPitch = highPitch_.load(std::memory_order_relaxed);
  info.muted = muted_.load(std::memory_order_relaxed);
  return info;
}

int64_t NoteLane::DefaultSpan(int32_t barTicks) {
  return std::max<int64_t>(int64_t{kDefaultBars} * std::max(barTicks, 0), kMinSpan);
}

LaneSnapshot NoteLane::Snapshot(int64_t now, int64_t spanTicks) const {
  LaneSnapshot snapshot;
  Snapshot(now, spanTicks, snapshot);
  return snapshot;
}

void NoteLane::Snapshot(int64_t now, int64_t spanTicks, LaneSnapshot& out) const {
  out.info = info();
  out.now = now;
  out.span = spanTicks > 0 ? spanTicks : DefaultSpan(out.info.barTicks);
  out.notes.clear();
  out.barLines.clear();
  const int64_t left = now - out.span;

  const uint64_t written = written_.load(std::memory_order_acquire);
  const uint64_t first = first_.load(std::memory_order_acquire);
  const uint64_t oldest = written > kCapacity ? written - kCapacity : 0;
  for (uint64_t index = std::max(first, oldest); index < written; ++index) {
    const Slot& slot = slots_[index % kCapacity];
    const uint64_t before = slot.sequence.load(std::memory_order_acquire);
    const uint64_t time = slot.time.load(std::memory_order_relaxed);
    const uint64_t sound = slot.sound.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t after = slot.sequence.load(std::memory_order_relaxed);
    if (before != 2 * index + 2 || after != before) {
      // The feeder has come round to this slot since the copy began: the notes taken so far are
      // older still and may be gone too, so the snapshot starts again after it. What it shows is
      // always an unbroken run up to the newest note.
      out.notes.clear();
      continue;
    }
    const LaneNote note = Unpack(time, sound);
    // Notes arrive in playing order: the first one past now ends the ones that have sounded.
    if (note.start > now) break;
    if (note.end() >= left) out.notes.push_back(note);
  }

  const int64_t bar = out.info.barTicks;
  if (bar > 0 && out.span / bar <= kMaxBarLines) {
    // The first bar line after the left edge; ticks before 0 have no bars.
    int64_t line = left < 0 ? 0 : (left / bar + 1) * bar;
    for (; line <= now; line += bar) out.barLines.push_back(line);
  }
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/PluginEngine.h"

#include <algorithm>
#include <cmath>

#include "files/CompositionBytes.h"
#include "midi/MidiBytes.h"

namespace velk {

// The ring sits on the heap, apart from the engine.
PluginEngine::PluginEngine() : ring_(std::make_unique<std::array<Queued, kRingSize>>()) {}

PluginEngine::~PluginEngine() = default;

std::string PluginEngine::Load(std::span<const uint8_t> bytes) {
  const RandomScope scope(random_);
  const ReadResult read = ReadComposition(bytes);
  // On failure the model keeps the composition it had.
  if (!read.ok) return read.message;
  model_.Take(read.composition);
  return {};
}

void PluginEngine::Start(uint32_t seed, int mode) {
  const RandomScope scope(random_);
  layer_ = std::make_unique<BlockLayer>(model_);
  // Program messages carry track -1, so Cycle neither refits nor tracks them as sounding notes.
  for (const TimedMessage& program : layer_->Start(seed, mode)) Push({program, -1, {}});
  ranOut_ = false;
}

bool PluginEngine::Push(const Queued& q) {
  const uint64_t w = written_.load(std::memory_order_relaxed);
  // The counters only grow; used slots are their difference, and a full ring drops q.
  if (w - read_.load(std::memory_order_acquire) >= kRingSize) return false;
  (*ring_)[w % kRingSize] = q;
  // Release publishes the slot before the audio thread can see the new count.
  written_.store(w + 1, std::memory_order_release);
  return true;
}

void PluginEngine::FillAhead() {
  if (!layer_) return;
  const RandomScope scope(random_);
  // A merged block holds at most a note-on and a note-off a track, so it always fits whole.
  constexpr uint64_t kMostInABlock = 2 * kMaxTracks;
  // Room for a whole block is checked before laying it: with 4096 slots, the loop goes on while at
  // most 4096 - 2 * kMaxTracks are used.
  while (!ranOut_ &&
         written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire) <=
             kRingSize - kMostInABlock) {
    if (!layer_->Next()) {
      ranOut_ = true;
      break;
    }
    for (int k = 0; k < layer_->count(); ++k)
      Push({layer_->event(k), static_cast<int8_t>(layer_->owner(k)), layer_->fit(k)});
  }
}

bool PluginEngine::WantsFill() const {
  return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed) <
         kRingSize / 2;
}

int64_t PluginEngine::FrameOf(int64_t tick) const {
  // From the anchor, not from the last event, so that rounding never accumulates: at one tempo
  // from the start, frame = round(tick * speed * rate / 1000).
  return anchorFrame_ +
         std::llround((static_cast<double>(tick) - anchorTick_) * speedMs_ * rate_ / 1000.0);
}

size_t PluginEngine::Cycle(uint32_t frames, double rate, double speedMs, int volume,
                           std::span<FrameEvent> out) {
  if (speedMs <= 0 || rate <= 0) return 0;
  if (rate != rate_ || speedMs != speedMs_) {
    if (rate_ > 0 && speedMs_ > 0)
      anchorTick_ += static_cast<double>(position_ - anchorFrame_) * 1000.0 / (speedMs_ * rate_);
    anchorFrame_ = position_;
    rate_ = rate;
    speedMs_ = speedMs;
  }
  size_t n = 0;
  const int64_t end = position_ + frames;
  uint64_t r = read_.load(std::memory_order_relaxed);
  const uint64_t w = written_.load(std::memory_order_acquire);
  // Stops at the first event past this cycle, or when out is full; the rest stay queued.
  while (r < w && n < out.size()) {
    const Queued& q = (*ring_)[r % kRingSize];
    const int64_t frame = FrameOf(q.message.tick);
    if (frame >= end) break;
    // An event the filling side laid too late for its frame goes out at once.
    FrameEvent& e = out[n++];
    e = {static_cast<uint32_t>(frame > position_ ? frame - position_ : 0),
         {q.message.status, q.message.data1, q.message.data2}};
    if (q.track >= 0 && q.track < kMaxTracks) {
      Sounding& s = sounding_[static_cast<size_t>(q.track)];
      if (KindOf(e.bytes[0]) == kNoteOn) {
        e.bytes[1] = static_cast<uint8_t>(CPlayer::Refit(&model_.liveChord(), q.fit, e.bytes[1]));
        // Volume 50 turns velocity 100 into 50; volume is clamped to 0..100.
        e.bytes[2] = static_cast<uint8_t>(std::clamp(volume, 0, 100) * e.bytes[2] / 100);
        // The laid pitch is kept beside the refitted one, so the matching note-off can be
        // rewritten.
        s = {true, e.bytes[0], q.message.data1, e.bytes[1]};
      } else if (KindOf(e.bytes[0]) == kNoteOff) {
        if (s.on && e.bytes[1] == s.written) e.bytes[1] = s.played;
        s.on = false;
      }
    }
    ++r;
  }
  // Release hands the freed slots back to the filling side.
  read_.store(r, std::memory_order_release);
  position_ = end;
  return n;
}

int64_t PluginEngine::LeadFrames() const {
  const uint64_t w = written_.load(std::memory_order_acquire);
  if (w == read_.load(std::memory_order_relaxed) || rate_ <= 0) return 0;
  // The newest laid event, measured from the current position; never negative.
  return std::max<int64_t>(FrameOf((*ring_)[(w - 1) % kRingSize].message.tick) - position_, 0);
}

size_t PluginEngine::StopNotes(uint32_t frame, std::span<FrameEvent> out) {
  size_t n = 0;
  for (Sounding& s : sounding_) {
    // Notes that do not fit in out stay on, for a later call.
    if (!s.on || n >= out.size()) continue;
    out[n++] = {frame, {StatusOf(kNoteOff, ChannelOf(s.status)), s.played, 0}};
    s.on = false;
  }
  return n;
}

}  // namespace velk

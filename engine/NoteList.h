// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An ordered list of at most 256 notes: a seed melody, a generator's history, a cycle.

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/CompositionLimits.h"
#include "engine/Note.h"

namespace velk {

class CNoteList {
 public:
  static constexpr int kCapacity = 256;
  // Seed durations beyond kMaxDurationTicks are refused: a whole list of such notes still sums
  // inside 32 bits.
  static_assert(int64_t{kCapacity} * kMaxDurationTicks <= INT32_MAX);

  // Storage for all 256 records is taken once, so that nothing below allocates and swapping two
  // lists (the generator does it at every cycle end) only exchanges their storage.
  CNoteList() { notes_.reserve(kCapacity); }
  CNoteList(const CNoteList& other) : CNoteList() { notes_ = other.notes_; }
  CNoteList& operator=(const CNoteList& other) {
    notes_.assign(other.notes_.begin(), other.notes_.end());
    return *this;
  }
  CNoteList(CNoteList&&) noexcept = default;
  CNoteList& operator=(CNoteList&&) noexcept = default;
  friend void swap(CNoteList& a, CNoteList& b) noexcept { a.notes_.swap(b.notes_); }

  void Clear() { notes_.clear(); }
  // n zeroed records; callers pass 0 <= n <= 256 (clamped otherwise).
  void Resize(int n);
  // Copies pitch, duration and velocity of every record; channel and start become 0.
  void CopyFrom(const CNoteList& other);
  // The record at i, or nullptr when i is outside 0..count-1.
  CNote* At(int i) { return i >= 0 && i < count() ? &notes_[static_cast<size_t>(i)] : nullptr; }
  const CNote* At(int i) const {
    return i >= 0 && i < count() ? &notes_[static_cast<size_t>(i)] : nullptr;
  }
  // Unchecked access for the generator's hot path; i must be inside 0..count-1.
  CNote& operator[](int i) { return notes_[static_cast<size_t>(i)]; }
  const CNote& operator[](int i) const { return notes_[static_cast<size_t>(i)]; }
  int count() const { return static_cast<int>(notes_.size()); }
  // Appends a record; false when the list is full.
  bool Append(const CNote& note);

  // Replaces the contents with the notes written in seed melody text. True when every token was
  // a note (also for text without tokens). On false, message (when given) says why for the user,
  // and the list holds the notes before the faulty token; empty text leaves the list as it was and
  // the message empty. An embedded NUL ends the text. Nothing is shown: the caller tells the user.
  bool ParseSeed(std::string_view text, std::string* message = nullptr);

 private:
  std::vector<CNote> notes_;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "harmony/HarmonyTable.h"

#include <algorithm>

#include "harmony/ScalesAndChords.h"

namespace velk {
namespace {

constexpr std::string_view kScaleSeparator = ":  ";
constexpr std::string_view kChordSeparator = ": ";
constexpr std::string_view kEllipsis = "...";

// Line ends count as spaces; a tab does not separate (it stays in the token and is refused there).
bool IsSeparator(char c) {
  switch (c) {
    case '\'': case ' ': case ',': case ';': case ':': case '\n': case '\r': return true;
    default: return false;
  }
}

// The callers' message buffers are fixed, so a long token is cut rather than the message text.
std::string ComposeMessage(std::string_view text, std::string_view separator, std::string_view token) {
  std::string message;
  message.reserve(HarmonyTable::kMaxMessageLength);
  message.append(text).append(separator);
  if (message.size() + token.size() <= HarmonyTable::kMaxMessageLength) {
    message.append(token);
  } else {
    message.append(token.substr(0, HarmonyTable::kMaxMessageLength - message.size() - kEllipsis.size()));
    message.append(kEllipsis);
  }
  return message;
}

}  // namespace

HarmonyTable::HarmonyTable() { Reset(); }

void HarmonyTable::Reset() {
  entries_.assign(1, BuildEntry(0, nullptr));
  UpdateTimeline();
}

bool HarmonyTable::Parse(std::string_view text, std::string* message) {
  // Callers hand over C strings: whatever follows a NUL was never meant to be read.
  text = text.substr(0, text.find('\0'));

  std::vector<HarmonyEntry> parsed;
  int32_t key = 0;
  int32_t lastDuration = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    const std::string_view token = text.substr(start, i - start);

    std::string_view error;
    std::string_view separator = kChordSeparator;
    if (token.front() == '&') {
      separator = kScaleSeparator;
      error = ParseScaleName(token, key);
    } else if (parsed.size() >= static_cast<size_t>(kMaxEntries)) {
      error = kTooManyChordsMessage;
    } else {
      ChordSpec chord;
      error = ParseChordSymbol(token, lastDuration, chord);
      if (error.empty()) parsed.push_back(BuildEntry(key, &chord));
    }
    if (!error.empty()) {
      if (message != nullptr) *message = ComposeMessage(error, separator, token);
      Reset();
      return false;
    }
  }

  if (parsed.empty()) parsed.push_back(BuildEntry(key, nullptr));
  entries_ = std::move(parsed);
  UpdateTimeline();
  if (message != nullptr) message->clear();
  return true;
}

void HarmonyTable::UpdateTimeline() {
  // Durations are at most kMaxDurationTicks and there are at most kMaxEntries of them, so the
  // sums stay inside 32 bits.
  endTicks_.resize(entries_.size());
  int32_t sum = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    sum += entries_[i].duration;
    endTicks_[i] = sum;
  }
  totalTicks_ = sum;
}

const HarmonyEntry& HarmonyTable::EntryAt(int32_t t) const {
  if (totalTicks_ <= 0) return entries_.front();
  int32_t p = t % totalTicks_;
  if (p < 0) p += totalTicks_;
  // Every parsed duration is at least 1, so the sums rise strictly and the first sum above p is
  // the entry a walk from the start would stop at.
  const auto it = std::upper_bound(endTicks_.begin(), endTicks_.end(), p);
  if (it == endTicks_.end()) return entries_.front();
  return entries_[static_cast<size_t>(it - endTicks_.begin())];
}

}  // namespace velk

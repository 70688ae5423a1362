// SPDX-License-Identifier: GPL-3.0-or-later
// Seed melody text: lines of note tokens such as "5C8F", "Eb4", "G#2P".
#include <cstdio>
#include <string>

#include "engine/NoteList.h"

namespace velk {
namespace {

// The line feed also ends a token, but ParseSeed tests it on its own.
bool IsSeparator(char c) { return c == '\'' || c == ' ' || c == ',' || c == ';' || c == ':'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr const char* kNoteLetterMissing = "Note letter missing";
constexpr const char* kInvalidNoteLetter =
    "Invalid note letter - only C, D, E, F, G, A and B allowed";
constexpr const char* kInvalidVelocity =
    "Invalid velocity value - only P(piano), M(mezzoforte) and F(forte) allowed";
constexpr const char* kDurationTooLong = "Duration too long - at most 2097152 ticks allowed";
static_assert(kMaxDurationTicks == 2097152, "kDurationTooLong names the longest note");

// Octave, duration and velocity carry over from one token to the next within one parse.
struct ParseState {
  // A token that names no octave, duration or velocity gets these, so a leading "E" alone gives
  // pitch 52, 4 ticks, velocity 120.
  int octave = 4;
  int32_t duration = 4;
  int32_t velocity = 120;
};

int Semitone(char letter) {
  switch (letter) {
    case 'C': case 'c': return 0;
    case 'D': case 'd': return 2;
    case 'E': case 'e': return 4;
    case 'F': case 'f': return 5;
    case 'G': case 'g': return 7;
    case 'A': case 'a': return 9;
    case 'B': case 'b': return 11;
    default: return -1;
  }
}

// Parses one token into a note; returns the error message or nullptr.
const char* ParseToken(std::string_view token, ParseState& state, CNote& note) {
  size_t i = 0;
  auto at = [&](size_t k) { return k < token.size() ? token[k] : '\0'; };
  // Only one digit is read as the octave: "12C" takes octave 1 and then fails on "2" as a missing
  // note letter.
  if (IsDigit(at(i))) state.octave = at(i++) - '0';
  if (!IsLetter(at(i))) return kNoteLetterMissing;
  int semitone = Semitone(at(i++));
  if (semitone < 0) return kInvalidNoteLetter;
  // The sign may reach into the next octave: "4B#" gives 60 and "4Cb" gives 47.
  if (at(i) == '#') {
    ++semitone;
    ++i;
  } else if (at(i) == 'b') {
    --semitone;
    ++i;
  }
  if (IsDigit(at(i))) {
    int64_t value = 0;
    while (IsDigit(at(i))) {
      value = value * 10 + (at(i++) - '0');
      // Checking inside the loop stops a long digit run before the value could overflow;
      // "C2097153" is refused.
      if (value > kMaxDurationTicks) return kDurationTooLong;
    }
    state.duration = static_cast<int32_t>(value);
  }
  // Only one velocity letter is read, and whatever follows it or any other non-letter is not
  // looked at, so a trailing carriage return passes.
  if (IsLetter(at(i))) {
    switch (at(i)) {
      case 'F': case 'f': state.velocity = 127; break;
      case 'M': case 'm': state.velocity = 100; break;
      case 'P': case 'p': state.velocity = 64; break;
      default: return kInvalidVelocity;
    }
  }
  // "5C8F" gives pitch 60, duration 8 ticks, velocity 127.
  note = CNote{semitone + 12 * state.octave, state.duration, state.velocity, 0, 0};
  return nullptr;
}

}  // namespace

bool CNoteList::ParseSeed(std::string_view text, std::string* message) {
  auto tell = [message](std::string why) {
    if (message) *message = std::move(why);
    return false;
  };
  if (message) message->clear();
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return false;
  Clear();
  ParseState state;
  size_t pos = 0;
  while (pos < text.size()) {
    // Tokens end at separators and at line feeds; a carriage return stays inside its token.
    if (IsSeparator(text[pos]) || text[pos] == '\n') {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end]) && text[end] != '\n') ++end;
    std::string_view token = text.substr(pos, end - pos);
    pos = end;

    // Tested before the token is parsed, so the list keeps its first 256 notes and a 257th token
    // is refused whatever it holds.
    if (count() == kCapacity) {
      char full[64];
      std::snprintf(full, sizeof full, "Memory full - input truncated at note# %d.", kCapacity);
      return tell(full);
    }
    CNote note;
    if (const char* error = ParseToken(token, state, note)) {
      return tell(std::string(error) + ": '" + std::string(token) + "'");
    }
    // This cannot fail: the capacity test above ran first.
    Append(note);
  }
  return true;
}

}  // namespace velk

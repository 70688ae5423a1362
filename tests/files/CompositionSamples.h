// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compositions and raw file bytes shared by the file library's tests.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "files/Composition.h"

namespace velk {

// Readable failure output instead of raw object bytes.
inline void PrintTo(const TrackRecord& t, std::ostream* os) {
  *os << "{ch " << t.channel << " prog " << t.program << " volcopy " << t.volumeCopy << " flags "
      << t.mute << t.autoNormalize << t.barBound << t.seedLoop << t.rawFeedback << " range "
      << t.firstRange << "/" << t.secondRange << " sliders";
  for (int32_t s : t.sliders) *os << " " << s;
  *os << " seed \"" << t.seedText << "\" weights";
  for (int32_t w : t.weights) *os << " " << w;
  *os << "}";
}

inline void PrintTo(const Composition& c, std::ostream* os) {
  *os << "{speed " << c.speed << (c.hasScalesText ? " text \"" : " no text \"")
      << c.scalesText.substr(0, 40) << (c.scalesText.size() > 40 ? "...\" (" : "\" (")
      << c.scalesText.size() << ") " << c.tracks.size() << " tracks";
  for (const TrackRecord& t : c.tracks) {
    *os << "\n  ";
    PrintTo(t, os);
  }
  *os << "}";
}

}  // namespace velk

namespace velk::testing_files {

// Every field differs from its default and from the same field of the other tracks, and the nine
// slider positions all differ, so a field read into the wrong place shows.
inline TrackRecord SampleTrack(int i) {
  TrackRecord t;
  t.channel = (3 + i) % 16;
  t.program = (10 + 7 * i) % 128;
  t.mute = i % 2 == 0;
  t.autoNormalize = true;
  t.barBound = true;
  t.seedLoop = i % 2 == 1;
  t.rawFeedback = false;
  t.firstRange = 24 + i;
  t.secondRange = 100 - i;
  t.sliders = {10 + i, 20, 30, 40, 45, 55, 65, 75, 95};
  t.volumeCopy = 100 - t.sliders[kSliderVol];
  t.seedText = "4C8E G" + std::to_string(i);
  for (int j = 0; j < 16; ++j) t.weights[j] = (6 * j + i + 1) % 101;
  return t;
}

inline Composition SampleComposition(int trackCount) {
  Composition c;
  c.speed = 200;
  c.scalesText = "C major: C F G7 C";
  for (int i = 0; i < trackCount; ++i) c.tracks.push_back(SampleTrack(i));
  return c;
}

// Lays out file bytes field by field, independently of the library's writer.
class FileBytes {
 public:
  FileBytes& Chars(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  FileBytes& Int(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(u >> shift));
    return *this;
  }
  // s as it stands (no cutting), NUL-filled to fieldBytes.
  FileBytes& Text(const std::string& s, size_t fieldBytes) {
    Chars(s);
    bytes_.resize(bytes_.size() + fieldBytes - s.size(), 0);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

inline int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t u = 0;
  for (int k = 3; k >= 0; --k) u = u << 8 | bytes.at(offset + static_cast<size_t>(k));
  return static_cast<int32_t>(u);
}

inline void PutInt32At(std::vector<uint8_t>& bytes, size_t offset, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (size_t k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<uint8_t>(u >> (8 * k));
}

}  // namespace velk::testing_files

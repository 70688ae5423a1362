// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the composition reader and checks what the panels and the player rely
// on whatever the file holds: values within their ranges, texts that fit their fields, a refusal
// that leaves nothing behind. Whatever was read must then survive a save and a load unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "files/CompositionBytes.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

void CheckText(const std::string& text, size_t maxLength) {
  Require(text.size() <= maxLength);
  Require(text.find('\0') == std::string::npos);
}

void CheckComposition(const velk::ReadResult& read) {
  const velk::Composition& c = read.composition;
  Require(InRange(read.version, velk::kOldestCompositionVersion, velk::kCompositionVersion));
  Require(read.message.empty());
  Require(InRange(c.speed, velk::kFastestSpeed, velk::kSlowestSpeed));
  Require(c.hasScalesText == (read.version >= 102));
  if (!c.hasScalesText) Require(c.scalesText.empty());
  CheckText(c.scalesText, read.version == 102 ? 255 : velk::kMaxScalesTextLength);
  Require(c.tracks.size() <= static_cast<size_t>(velk::kMaxTracks));
  for (const velk::TrackRecord& t : c.tracks) {
    Require(InRange(t.channel, 0, 15));
    Require(InRange(t.program, 0, 127));
    for (int32_t position : t.sliders) Require(InRange(position, 0, 100));
    for (int32_t weight : t.weights) Require(InRange(weight, 0, 100));
    CheckText(t.seedText, velk::kMaxSeedTextLength);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velk::ReadResult first = velk::ReadComposition(std::span(data, size));
  if (!first.ok) {
    Require(first.message == velk::kCantReadFileMessage ||
            first.message == velk::kNotACompositionMessage ||
            first.message == velk::kNewerVersionMessage);
    Require(first.composition == velk::Composition{});
    Require(first.version == 0);
    return 0;
  }
  CheckComposition(first);

  const std::vector<uint8_t> bytes = velk::WriteComposition(first.composition);
  Require(bytes.size() ==
          velk::kCompositionHeaderBytes + first.composition.tracks.size() * velk::kTrackRecordBytes);
  const velk::ReadResult second = velk::ReadComposition(bytes);
  Require(second.ok && second.version == velk::kCompositionVersion);
  CheckComposition(second);

  // What a save cannot keep as read: the text field an old file lacks is written empty, and the
  // volume copy is derived from the Vol slider.
  velk::Composition expected = first.composition;
  expected.hasScalesText = true;
  for (velk::TrackRecord& t : expected.tracks) t.volumeCopy = 100 - t.sliders[velk::kSliderVol];
  Require(second.composition == expected);
  Require(velk::WriteComposition(second.composition) == bytes);
  return 0;
}

#pragma once
// A rendered song as a Standard MIDI File: format 0, 96 ticks a quarter note (24 a VELK tick).

#include <cstdint>
#include <vector>

#include "tools/velk-render/HeadlessComposition.h"

namespace velk {

inline constexpr int kMidiFileDivision = 96;
inline constexpr int kMidiTicksPerVelkTick = 24;

std::vector<uint8_t> MidiFileBytes(const RenderedSong& song);

}  // namespace velk

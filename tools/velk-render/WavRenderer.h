#pragma once
// A rendered song through the built-in synthesizer, offline, to a 44.1 kHz 16-bit stereo WAV.

#include <functional>
#include <string>

#include "tools/velk-render/HeadlessComposition.h"

namespace velk {

// Seconds of sound after the last block, for the last notes to ring out.
inline constexpr double kReleaseSeconds = 2.0;

// Writes the WAV; progress (0..1) is reported now and then. False with a message on failure.
bool RenderWav(const RenderedSong& song, const std::string& path,
               const std::function<void(double)>& progress, std::string* problem);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What velk-render can write, chosen by the output's extension (in any case): MIDI files, and
// audio files through libsndfile.

#include <span>
#include <string>

namespace velk {

struct AudioFormat {
  const char* extension;  // with its dot, lower case
  const char* name;       // for the usage text
  int sndfileFormat;      // major format and encoding; .wav may become RF64 (AudioFileWriter)
  int sampleRate;
};

// .wav, .flac, .ogg, .opus, .mp3.
std::span<const AudioFormat> AudioFormats();

bool IsMidiPath(const std::string& path);  // .mid or .midi
// The audio format for path's extension, or nullptr.
const AudioFormat* AudioFormatFor(const std::string& path);

}  // namespace velk

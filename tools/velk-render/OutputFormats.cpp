// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/OutputFormats.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace velk {
namespace {

// Opus takes only a few sample rates, 44.1 kHz not among them.
constexpr std::array<AudioFormat, 5> kAudioFormats = {{
    {".wav", "WAV, 16-bit (RF64 past 4 GiB)", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
    {".flac", "FLAC, 16-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
    {".ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
    {".opus", "Ogg Opus, 48 kHz", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
    {".mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
}};

// Only path's characters are lowered, so suffix must already be lower case: "Song.WAV" matches
// ".wav".
bool EndsWith(const std::string& path, const char* suffix) {
  const std::string x = suffix;
  // The size check comes first, so the compare never starts before path's beginning.
  return path.size() >= x.size() &&
         std::equal(x.begin(), x.end(), path.end() - static_cast<std::ptrdiff_t>(x.size()),
                    [](char a, char b) {
                      return a == std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

std::span<const AudioFormat> AudioFormats() { return kAudioFormats; }

bool IsMidiPath(const std::string& path) {
  // "x.midi" does not end in ".mid", so both suffixes are checked.
  return EndsWith(path, ".mid") || EndsWith(path, ".midi");
}

// Walks the table in order and returns the first format whose extension ends path. nullptr means
// neither an audio type nor a match.
const AudioFormat* AudioFormatFor(const std::string& path) {
  for (const AudioFormat& format : kAudioFormats)
    if (EndsWith(path, format.extension)) return &format;
  return nullptr;
}

}  // namespace velk

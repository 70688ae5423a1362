// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velk-render's work once its command line is understood: a composition file to a MIDI or audio
// file, written beside its target and renamed over it when complete.
//
// Thread: one thread; it seeds the process's random source.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/velk-render/AudioFileWriter.h"
#include "tools/velk-render/MidiFileWriter.h"

namespace velk {

class CompositionModel;

// Draws the render that was just made into a picture: the loaded song, its seed and length in
// ticks; false with problem set when the picture cannot be written.
using PictureWriter = std::function<bool(CompositionModel& song, uint32_t seed, int64_t ticks,
                                         std::string* problem)>;

// The longest song rendered unless asked for (--long): a day of music. Its MIDI file stays
// within a few hundred MB however busy the song; a longer length is most likely a slip.
inline constexpr double kMaxRenderSeconds = 24 * 60 * 60;

struct RenderRequest {
  std::string input;
  std::string output;  // its extension chooses the format (OutputFormats.h)
  uint32_t seed = 0;
  bool tellSeed = false;  // says "seed N" once the song has loaded: a seed the user did not give
  // The length: ticks when set, else seconds at the composition's tempo.
  std::optional<int64_t> ticks;
  double seconds = 60;
  bool anyLength = false;  // a length past kMaxRenderSeconds is refused unless set
  // Now and then: how far the song is made, of how long it will be at most, in its seconds.
  std::function<void(double doneSeconds, double totalSeconds)> progress;
  // A picture of the same music (--png), drawn once the output is complete and before it takes
  // its name: when the picture fails, the output is not kept either. Empty: none.
  std::string picture;
  PictureWriter drawPicture;
  // The most a file may hold: the formats' own limits; tests lower them.
  uint64_t maxMidiTrackBytes = kMaxMidiTrackBytes;
  uint64_t maxWavBytes = kMaxWavBytes;
};

// True when the output (and the picture, if asked for) is complete and in place. Otherwise says why through the message service
// ("Can't write /x/y.mid: Permission denied") and leaves nothing behind.
bool RenderToFile(const RenderRequest& request);

}  // namespace velk

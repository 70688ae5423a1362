// SPDX-License-Identifier: GPL-3.0-or-later
// A sequencer event that came in to "VELK input", as the bytes a MIDI cable would have carried:
// the part of the ALSA input that needs no sequencer, so that it can be checked on machines
// without one.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <span>

namespace velk {

class AlsaEventBytes {
 public:
  AlsaEventBytes();
  ~AlsaEventBytes();
  AlsaEventBytes(const AlsaEventBytes&) = delete;
  AlsaEventBytes& operator=(const AlsaEventBytes&) = delete;

  // ev's bytes, each message with its own status byte (alsa-lib's own conversion); a system
  // exclusive event's bytes as they came (a long one comes in several events). Valid until the
  // next call and while ev lives; empty for an event that is no MIDI message (a port's notice).
  std::span<const uint8_t> Of(const snd_seq_event_t& ev);

 private:
  snd_midi_event_t* codec_ = nullptr;
  unsigned char bytes_[16];
};

}  // namespace velk

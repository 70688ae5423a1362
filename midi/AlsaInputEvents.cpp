// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/AlsaInputEvents.h"

namespace velk {

AlsaEventBytes::AlsaEventBytes() {
  if (snd_midi_event_new(sizeof bytes_, &codec_) < 0) codec_ = nullptr;
  // Every message with its status: events from several sources meet on one port, and running
  // status across them would join what does not belong together.
  if (codec_) snd_midi_event_no_status(codec_, 1);
}

AlsaEventBytes::~AlsaEventBytes() {
  if (codec_) snd_midi_event_free(codec_);
}

std::span<const uint8_t> AlsaEventBytes::Of(const snd_seq_event_t& ev) {
  if (ev.type == SND_SEQ_EVENT_SYSEX) {
    // Passed as they are, however long: the decoder skips them without keeping them.
    const auto* data = static_cast<const uint8_t*>(ev.data.ext.ptr);
    return data ? std::span<const uint8_t>(data, ev.data.ext.len) : std::span<const uint8_t>();
  }
  if (!codec_) return {};
  snd_midi_event_reset_decode(codec_);
  const long n = snd_midi_event_decode(codec_, bytes_, sizeof bytes_, &ev);
  if (n <= 0) return {};
  return {bytes_, static_cast<size_t>(n)};
}

}  // namespace velk

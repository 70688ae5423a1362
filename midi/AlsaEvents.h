// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A MIDI message as an ALSA sequencer event: the part of the ALSA output that needs no
// sequencer, so that it can be checked on machines without one.

#include <alsa/asoundlib.h>

#include <cstdint>

namespace velk {

// Clears ev and makes it the message (note-on, note-off, controller, program change, or MIDI
// clock's pulse, Start and Stop); false for a message VELK never sends, leaving ev cleared.
// Addressing and timing are the caller's.
bool MessageToAlsaEvent(uint8_t status, uint8_t data1, uint8_t data2, snd_seq_event_t* ev);

}  // namespace velk

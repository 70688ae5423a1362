// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI clock must never go back to the device VELK follows: a drum machine that gets its own
// pulses back would follow itself.
//
// Thread: any.

#include <string>

namespace velk {

// Whether an output device and an input source, as MIDI > Select Device and Select Input name
// them ("client:port" for ALSA, "JACK: client:port" for JACK), belong to the same client of the
// same server: one program or one piece of hardware. The built-in synthesizer and "" belong to
// none.
bool SameMidiClient(const std::string& output, const std::string& input);

}  // namespace velk

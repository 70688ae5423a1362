// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One message that came in on VELK's MIDI inputs, whole: a channel message (note, controller,
// program, pressure, pitch bend) or a system real-time byte (MIDI clock's pulse, Start, Continue,
// Stop: MidiBytes.h names them). System exclusive and common messages never come out of the inputs (they are counted).

#include <cstdint>

namespace velk {

struct MidiInputMessage {
  double atMs = 0;     // when it came in, on the steady clock (SteadyNowMs)
  uint8_t status = 0;  // status byte; a real-time message is its one byte
  uint8_t data1 = 0;   // 0 when the message has none
  uint8_t data2 = 0;
};

}  // namespace velk

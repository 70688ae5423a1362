// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/AlsaEvents.h"

#include "midi/MidiBytes.h"

namespace velk {

bool MessageToAlsaEvent(uint8_t status, uint8_t data1, uint8_t data2, snd_seq_event_t* ev) {
  // Cleared first, so a refused message leaves no stale fields in ev.
  snd_seq_ev_clear(ev);
  const int channel = ChannelOf(status);
  // The status byte picks the kind and the channel; the data bytes go into the event as given.
  switch (KindOf(status)) {
    case kNoteOn: snd_seq_ev_set_noteon(ev, channel, data1, data2); return true;
    case kNoteOff: snd_seq_ev_set_noteoff(ev, channel, data1, data2); return true;
    case kControlChange: snd_seq_ev_set_controller(ev, channel, data1, data2); return true;
    // A program change has one data byte, so data2 is not used.
    case kProgramChange: snd_seq_ev_set_pgmchange(ev, channel, data1); return true;
    case kSystemMessage:
      // MIDI clock's real-time messages, which carry no data.
      if (status == kClockTick)
        ev->type = SND_SEQ_EVENT_CLOCK;
      else if (status == kClockStart)
        ev->type = SND_SEQ_EVENT_START;
      else if (status == kClockStop)
        ev->type = SND_SEQ_EVENT_STOP;
      else
        return false;
      // The clock events carry no data, so the event is marked fixed-length.
      snd_seq_ev_set_fixed(ev);
      return true;
    default: return false;
  }
}

}  // namespace velk

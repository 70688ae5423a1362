// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA output's events, checked without a sequencer: alsa-lib's own MIDI decoder turns each
// event back into the bytes a synthesizer on the port would receive.
#include <gtest/gtest.h>

#include <vector>

#include "midi/AlsaEvents.h"
#include "midi/MidiBytes.h"

namespace velk {
namespace {

TEST(AlsaEvents, EveryMessageVelkSendsDecodesToItsBytes) {
  const std::vector<std::vector<uint8_t>> messages = {
      {StatusOf(kNoteOn, 0), 60, 100},   {StatusOf(kNoteOn, 15), 127, 1},
      {StatusOf(kNoteOff, 9), 36, 0},    {StatusOf(kControlChange, 3), kAllNotesOff, 0},
      {StatusOf(kProgramChange, 5), 41}, {kClockTick},
      {kClockStart},                     {kClockStop},
  };
  snd_midi_event_t* decoder = nullptr;
  ASSERT_EQ(snd_midi_event_new(16, &decoder), 0);
  snd_midi_event_no_status(decoder, 1);  // every message with its own status byte
  for (const std::vector<uint8_t>& m : messages) {
    SCOPED_TRACE(static_cast<int>(m[0]));
    snd_seq_event_t ev;
    ASSERT_TRUE(MessageToAlsaEvent(m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0, &ev));
    unsigned char bytes[16];
    const long n = snd_midi_event_decode(decoder, bytes, sizeof bytes, &ev);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), m);
  }
  snd_midi_event_free(decoder);
  snd_seq_event_t ev;
  EXPECT_FALSE(MessageToAlsaEvent(0xF0, 0, 0, &ev));  // system exclusive: never sent
  EXPECT_FALSE(MessageToAlsaEvent(0xFE, 0, 0, &ev));  // active sensing: never sent
}

}  // namespace
}  // namespace velk

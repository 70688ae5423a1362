// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA input's events, built by hand as a sequencer would deliver them, go through alsa-lib's
// own conversion and the decoder: what a keyboard on "VELK input" plays comes out whole.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "midi/AlsaInputEvents.h"
#include "midi/MidiInputParser.h"

namespace velk {
namespace {

using Msg = std::array<uint8_t, 3>;

std::vector<Msg> Decode(AlsaEventBytes& bytes, MidiInputParser& parser, const snd_seq_event_t& ev) {
  std::vector<Msg> out;
  for (uint8_t b : bytes.Of(ev)) {
    MidiInputMessage m;
    if (parser.Feed(b, &m)) out.push_back({m.status, m.data1, m.data2});
  }
  return out;
}

snd_seq_event_t Fixed(snd_seq_event_type_t type) {
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  ev.type = type;
  snd_seq_ev_set_fixed(&ev);
  return ev;
}

TEST(AlsaInput, SequencerEventsComeOutAsWholeMessages) {
  struct Case {
    snd_seq_event_t ev;
    std::vector<Msg> out;
  };
  std::vector<Case> cases;
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_noteon(&ev, 0, 60, 100);
  cases.push_back({ev, {{0x90, 60, 100}}});
  snd_seq_ev_set_noteon(&ev, 0, 62, 90);  // the same status again: still sent whole
  cases.push_back({ev, {{0x90, 62, 90}}});
  snd_seq_ev_set_noteoff(&ev, 15, 60, 64);
  cases.push_back({ev, {{0x8F, 60, 64}}});
  snd_seq_ev_set_noteon(&ev, 3, 61, 0);
  cases.push_back({ev, {{0x93, 61, 0}}});
  snd_seq_ev_set_controller(&ev, 1, 74, 127);
  cases.push_back({ev, {{0xB1, 74, 127}}});
  snd_seq_ev_set_pgmchange(&ev, 2, 41);
  cases.push_back({ev, {{0xC2, 41, 0}}});
  snd_seq_ev_set_chanpress(&ev, 4, 99);
  cases.push_back({ev, {{0xD4, 99, 0}}});
  snd_seq_ev_set_keypress(&ev, 5, 60, 33);
  cases.push_back({ev, {{0xA5, 60, 33}}});
  snd_seq_ev_set_pitchbend(&ev, 6, -8192);
  cases.push_back({ev, {{0xE6, 0, 0}}});
  snd_seq_ev_set_pitchbend(&ev, 6, 8191);
  cases.push_back({ev, {{0xE6, 127, 127}}});
  cases.push_back({Fixed(SND_SEQ_EVENT_CLOCK), {{0xF8, 0, 0}}});
  cases.push_back({Fixed(SND_SEQ_EVENT_START), {{0xFA, 0, 0}}});
  cases.push_back({Fixed(SND_SEQ_EVENT_CONTINUE), {{0xFB, 0, 0}}});
  cases.push_back({Fixed(SND_SEQ_EVENT_STOP), {{0xFC, 0, 0}}});
  // Notices about ports are no MIDI: nothing comes out, nothing is counted.
  cases.push_back({Fixed(SND_SEQ_EVENT_PORT_EXIT), {}});
  cases.push_back({Fixed(SND_SEQ_EVENT_PORT_UNSUBSCRIBED), {}});

  AlsaEventBytes bytes;
  MidiInputParser parser;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Decode(bytes, parser, cases[i].ev), cases[i].out);
  }
  EXPECT_EQ(parser.malformed(), 0u);
  EXPECT_EQ(parser.sysexSkipped(), 0u);
}

// A long system exclusive comes in pieces, with a clock pulse inside: the pulse comes out, the
// rest is skipped as one message, and the note after it is whole.
TEST(AlsaInput, SystemExclusiveInPiecesIsSkippedWhole) {
  std::vector<uint8_t> first(256, 0x11), middle(256, 0x22), last(100, 0x33);
  first[0] = 0xF0;
  middle[100] = 0xF8;
  last.back() = 0xF7;
  AlsaEventBytes bytes;
  MidiInputParser parser;
  std::vector<Msg> out;
  for (std::vector<uint8_t>* piece : {&first, &middle, &last}) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(piece->size()), piece->data());
    for (const Msg& m : Decode(bytes, parser, ev)) out.push_back(m);
  }
  snd_seq_event_t note;
  snd_seq_ev_clear(&note);
  snd_seq_ev_set_noteon(&note, 0, 60, 1);
  for (const Msg& m : Decode(bytes, parser, note)) out.push_back(m);
  EXPECT_EQ(out, (std::vector<Msg>{{0xF8, 0, 0}, {0x90, 60, 1}}));
  EXPECT_EQ(parser.sysexSkipped(), 1u);
  EXPECT_EQ(parser.malformed(), 0u);
}

}  // namespace
}  // namespace velk

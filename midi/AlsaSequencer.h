// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// External MIDI through the ALSA sequencer: the ports of other clients that accept output, and
// "VELK output", a port of our own that other programs (a DAW, a hardware synth) connect to.
// Events are scheduled ahead on an ALSA queue in real time.
//
// Without a sequencer (no /dev/snd/seq) the list is simply empty.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/MidiDevice.h"

typedef struct _snd_seq snd_seq_t;

namespace velk {

inline constexpr const char* kOwnPortName = "VELK output";

struct AlsaPort {
  int client = -1;
  int port = -1;
  std::string name;  // "client name:port name"
};

// alsa-lib prints its errors on standard error, also those of the audio drivers that are tried
// on a machine without sound; VELK reports failures in its own words instead.
void QuietAlsaErrors();

// The ports of other clients that have every one of capabilities (SND_SEQ_PORT_CAP_...), in the
// sequencer's order.
std::vector<AlsaPort> ListAlsaPorts(unsigned int capabilities);
// The writable ports of other clients, in the sequencer's order.
std::vector<AlsaPort> ListAlsaOutputPorts();
// Whether the sequencer can be opened at all (and so "VELK output" exists).
bool AlsaSequencerAvailable();

// VELK's one sequencer client, which the input's port shares with the output's: every call on
// seq is made with mutex held.
struct AlsaClientAccess {
  snd_seq_t* seq = nullptr;
  int id = -1;
  std::mutex* mutex = nullptr;
};
// False without a sequencer.
bool VelkAlsaClient(AlsaClientAccess* access);

// Opens an output to target, or to the subscribers of "VELK output" when target is nullptr.
std::unique_ptr<MidiDevice> OpenAlsaOutput(const AlsaPort* target, std::string* problem);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a running JACK server (PipeWire's included) tells about itself, asked without ever
// starting one.

namespace velk {

// The server's sample rate; 0 when no server runs.
int JackServerSampleRate();

}  // namespace velk

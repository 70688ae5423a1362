// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// External MIDI through JACK (PipeWire's JACK included): "VELK out", a MIDI output port of
// VELK's own JACK client (which holds the input port "VELK:in" too: one client, one name), and
// the MIDI inputs of other clients, which that port is connected to when one of them is chosen.
// Events are written into the process cycle at their frame, so that they are sample-accurate; the
// device's clock counts the frames the client has processed.
//
// The client is opened once, never starts a server, and stays open for the process, so that the
// connections made to "VELK out" survive Stop and Play. Opening it may wait for a server: the
// library opens it on a thread of its own, and listing never waits long for it. When the server
// goes away the device plays silently on with its time running, tells once, and its client is
// closed; the next opening (the next Play) makes a new one.
//
// Threads: as for every device; JACK's process thread takes no lock, waits for nothing and
// allocates nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiDevice.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef uint32_t jack_nframes_t;

namespace velk {

inline constexpr const char* kJackClientName = "VELK";
inline constexpr const char* kJackOwnPortName = "out";
// The device list's prefix for JACK devices; "JACK: VELK out" is VELK's own port.
inline constexpr const char* kJackDevicePrefix = "JACK: ";

// The MIDI inputs of other JACK clients ("client:port"), after VELK's own port ("VELK out").
// Empty when no server runs or it does not answer within a moment.
std::vector<std::string> ListJackMidiOutputs();

// Opens the output to target ("client:port"), or to the connections of "VELK out" alone when
// target is empty. May wait for the server: call it off the window's thread. clock: real time
// (a test's own only where no server is asked to move).
std::unique_ptr<MidiDevice> OpenJackMidiOutput(const std::string& target, std::string* problem,
                                               Clock& clock = SteadyClock());
// Whether VELK's client is open, so that opening an output asks the server nothing slow.
bool JackMidiClientOpen();
// Closes VELK's client if its server went away, as must be done before any JACK client opens.
void CloseLostJackMidiClient();

// What reads VELK's input port "in". Called on JACK's threads: it never locks, allocates or
// waits.
class JackInputSink {
 public:
  // The process cycle: buffer is the port's, of frames frames.
  virtual void Cycle(jack_client_t* client, void* buffer, jack_nframes_t frames) = 0;
  // The server went away.
  virtual void Lost() = 0;
  // A connection was made or undone, or a port of the server's went.
  virtual void ConnectionsChanged() = 0;

 protected:
  ~JackInputSink() = default;
};

// VELK's client as its input sees it.
class JackInputClient {
 public:
  virtual ~JackInputClient() = default;
  // sink reads "in" from now on.
  virtual void SetInputSink(JackInputSink* sink) = 0;
  // sink reads no more; returns once no callback of the client's can be inside it.
  virtual void ClearInputSink(JackInputSink* sink) = 0;
  // Runs use with the client and "in" while the client is open and its server there (false
  // otherwise), so that the client is not closed meanwhile. Not from a JACK thread.
  virtual bool WithInput(const std::function<void(jack_client_t*, jack_port_t*)>& use) = 0;
  virtual bool alive() const = 0;
};

// VELK's client, opened if need be (which may wait for the server): null when no server runs
// (*problem stays empty) or its ports could not be made (why). The client stays open for the
// output's sake when the input lets it go.
std::shared_ptr<JackInputClient> OpenJackInputClient(std::string* problem);

}  // namespace velk

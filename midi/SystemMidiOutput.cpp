// SPDX-License-Identifier: GPL-3.0-or-later
// The library on the system's real devices.
#include "midi/AlsaSequencer.h"
#include "midi/FluidSynthDevice.h"
#include "midi/JackMidiOutput.h"
#include "midi/MidiOutput.h"
#include "midi/OpeningDevice.h"

#include <mutex>

namespace velk {

inline constexpr const char* kBuiltInSynthName = "Built-in synthesizer (FluidSynth)";

namespace {

// The JACK devices as last listed: opening one finds its port here without asking the server
// again on the window's thread.
std::mutex jackListMutex;
std::vector<std::string> jackListed;  // "VELK out" first, then "client:port"

// The built-in synthesizer's opening, kept for every later Play. Never destroyed: at exit a
// synthesizer on JACK would close its client from a static destructor, after the JACK library's
// own state may be gone. The process's end closes it.
std::mutex synthMutex;
std::shared_ptr<Opening>& SynthOpening() {
  static auto* opening = new std::shared_ptr<Opening>;
  return *opening;
}

// Before any JACK client opens (listing opens one too), the clients of a server that went away
// are closed, or the new one would never run.
void CloseLostJackClients() {
  CloseLostJackMidiClient();
  std::lock_guard<std::mutex> lock(synthMutex);
  if (SynthOpening() && SynthOpening()->ServerLost()) SynthOpening().reset();
}

}  // namespace

namespace {

// A device that could not be opened leaves playback silent, and its message says so.
std::unique_ptr<MidiDevice> SilentUnlessOpen(std::unique_ptr<MidiDevice> device, int* error,
                                             std::string* message) {
  if (!device) {
    *error = kMidiDeviceProblem;
    *message += " VELK plays silently.";
  }
  return device;
}

std::unique_ptr<MidiDevice> OpenJackDevice(size_t index, int* error, std::string* message) {
  std::string target;
  {
    std::lock_guard<std::mutex> lock(jackListMutex);
    if (index >= jackListed.size()) {
      *error = kMidiNoSuchDevice;
      *message = "There is no JACK MIDI device number " + std::to_string(index) +
                 " (any more); VELK plays silently. Choose a device in MIDI > Select Device.";
      return nullptr;
    }
    if (index > 0) target = jackListed[index];  // the first is VELK's own port alone
  }
  // With the client open the server answers at once, and the first notes of the play are heard.
  if (JackMidiClientOpen())
    return SilentUnlessOpen(OpenJackMidiOutput(target, message), error, message);
  // Else the server may be slow to answer: the device opens in the background like the
  // synthesizer.
  auto opening = Opening::Start([target](int* openError, std::string* openMessage) {
    return std::shared_ptr<MidiDevice>(
        SilentUnlessOpen(OpenJackMidiOutput(target, openMessage), openError, openMessage));
  });
  return std::make_unique<OpeningDevice>(std::move(opening), /*takesClock=*/true,
                                         /*queues=*/true);
}

// Without audio the built-in synthesizer cannot sound; what else to try depends on the list.
std::string NoAudioAdvice() {
  const bool others = ListAlsaOutputPorts().size() > 0;
  // Said the same whether the music is playing (silently) or not: the next Play tries again.
  return others ? " Choose another device in MIDI > Select Device, or start a sound server "
                  "(PipeWire, PulseAudio or JACK): the next Play uses it."
                : " Start a sound server (PipeWire, PulseAudio or JACK) or connect a sound card: "
                  "the next Play uses it.";
}

// The built-in synthesizer opens once, in the background, and stays open for every Play.
std::shared_ptr<MidiDevice> OpenBuiltInSynth(int* error, std::string* message) {
  bool noAudio = false;
  std::shared_ptr<MidiDevice> synth = FluidSynthDevice::OpenLive(message, &noAudio);
  if (!synth) {
    *error = noAudio ? kMidiNoAudioOutput : kMidiDeviceProblem;
    if (noAudio) *message += NoAudioAdvice();
  }
  return synth;
}

// The kinds of device there are, in the order of the device list after the built-in synthesizer.
// Each lists its devices and opens the one at an index of its own; the list and the device
// numbers are built from this table alone. Input devices take their place here beside the outputs
// (with their own direction) when there are any.
enum class MidiDirection { kOutput, kInput };

struct MidiDeviceKind {
  MidiDirection direction;
  // The devices of this kind the list shows now, by name.
  std::vector<std::string> (*list)();
  // How many devices a number counts past: what the list showed, as the kind finds it again.
  size_t (*count)();
  // Opens the kind's device number index (0 .. count()-1).
  std::unique_ptr<MidiDevice> (*open)(size_t index, int* error, std::string* message);
};

std::vector<std::string> AlsaPortNames() {
  std::vector<std::string> names;
  for (const AlsaPort& port : ListAlsaOutputPorts()) names.push_back(port.name);
  return names;
}

std::unique_ptr<MidiDevice> OpenAlsaPort(size_t index, int* error, std::string* message) {
  const std::vector<AlsaPort> ports = ListAlsaOutputPorts();
  if (index >= ports.size()) return nullptr;  // gone since it was counted
  return SilentUnlessOpen(OpenAlsaOutput(&ports[index], message), error, message);
}

std::vector<std::string> OwnAlsaPortNames() {
  if (!AlsaSequencerAvailable()) return {};
  return {kOwnPortName};
}

std::unique_ptr<MidiDevice> OpenOwnAlsaPort(size_t, int* error, std::string* message) {
  return SilentUnlessOpen(OpenAlsaOutput(nullptr, message), error, message);
}

std::vector<std::string> JackNames() {
  std::vector<std::string> jack = ListJackMidiOutputs();
  std::vector<std::string> names;
  for (const std::string& name : jack) names.push_back(kJackDevicePrefix + name);
  std::lock_guard<std::mutex> lock(jackListMutex);
  jackListed = std::move(jack);
  return names;
}

// Opening a JACK device finds its port in the last listing: the server is not asked again.
size_t JackCount() {
  std::lock_guard<std::mutex> lock(jackListMutex);
  return jackListed.size();
}

constexpr MidiDeviceKind kDeviceKinds[] = {
    {MidiDirection::kOutput, AlsaPortNames, [] { return ListAlsaOutputPorts().size(); },
     OpenAlsaPort},
    {MidiDirection::kOutput, OwnAlsaPortNames,
     [] { return size_t{AlsaSequencerAvailable() ? 1u : 0u}; }, OpenOwnAlsaPort},
    {MidiDirection::kOutput, JackNames, JackCount, OpenJackDevice},
};

}  // namespace

std::vector<std::string> MidiOutputDeviceNames() {
  CloseLostJackClients();
  std::vector<std::string> names{kBuiltInSynthName};
  for (const MidiDeviceKind& kind : kDeviceKinds)
    if (kind.direction == MidiDirection::kOutput)
      for (std::string& name : kind.list()) names.push_back(std::move(name));
  return names;
}

std::unique_ptr<MidiDevice> OpenSystemMidiDevice(int device, int* error, std::string* message) {
  // A synthesizer whose JACK server went away goes first: the next Play opens a new one.
  CloseLostJackClients();
  if (device == kMidiMapper) {
    std::lock_guard<std::mutex> lock(synthMutex);
    std::shared_ptr<Opening>& synth = SynthOpening();
    // Once failed, the next Play tries again (a sound server may have started since).
    if (!synth || synth->failed()) synth = Opening::Start(OpenBuiltInSynth);
    return std::make_unique<OpeningDevice>(synth, /*takesClock=*/false, /*queues=*/true);
  }
  if (device >= 0) {
    auto index = static_cast<size_t>(device);
    for (const MidiDeviceKind& kind : kDeviceKinds) {
      if (kind.direction != MidiDirection::kOutput) continue;
      const size_t count = kind.count();
      if (index < count) {
        if (std::unique_ptr<MidiDevice> out = kind.open(index, error, message)) return out;
        if (*error != kMidiOk) return nullptr;
        break;
      }
      index -= count;
    }
  }
  *error = kMidiNoSuchDevice;
  *message = "There is no MIDI output device number " + std::to_string(device) +
             " (any more); VELK plays silently. Choose a device in MIDI > Select Device.";
  return nullptr;
}

MidiOutputLibrary& SystemMidiOutput() {
  static MidiOutputLibrary library(OpenSystemMidiDevice);
  return library;
}

}  // namespace velk

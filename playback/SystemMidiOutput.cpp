// The library on the system's real devices.
#include "playback/AlsaSequencer.h"
#include "playback/FluidSynthDevice.h"
#include "playback/MidiOutput.h"

namespace velk {

inline constexpr const char* kBuiltInSynthName = "Built-in synthesizer (FluidSynth)";

// The synthesizer comes first, then each ALSA output port, then the own port only when the
// sequencer is available; OpenSystemMidiDevice numbers the ports from 0 and the own port as one
// past the last.
std::vector<std::string> MidiOutputDeviceNames() {
  std::vector<std::string> names{kBuiltInSynthName};
  for (const AlsaPort& port : ListAlsaOutputPorts()) names.push_back(port.name);
  if (AlsaSequencerAvailable()) names.push_back(kOwnPortName);
  return names;
}

// The port list is read again on each open, so a number chosen earlier may now name another port
// or none: with two ports, device 2 opens the own port and device 3 fails with kMidiNoSuchDevice.
std::unique_ptr<MidiDevice> OpenSystemMidiDevice(int device, int* error, std::string* message) {
  if (device == kMidiMapper) {
    bool noAudio = false;
    std::unique_ptr<MidiDevice> synth = FluidSynthDevice::OpenLive(message, &noAudio);
    // noAudio tells a missing audio output apart from any other failure of the synthesizer.
    if (!synth) *error = noAudio ? kMidiNoAudioOutput : kMidiDeviceProblem;
    return synth;
  }
  const std::vector<AlsaPort> ports = ListAlsaOutputPorts();
  std::unique_ptr<MidiDevice> out;
  if (device >= 0 && device < static_cast<int>(ports.size()))
    out = OpenAlsaOutput(&ports[static_cast<size_t>(device)], message);
  else if (device == static_cast<int>(ports.size()) && AlsaSequencerAvailable())
    out = OpenAlsaOutput(nullptr, message);
  else {
    *error = kMidiNoSuchDevice;
    *message = "There is no MIDI output device number " + std::to_string(device) +
               " (any more); VELK plays silently. Choose a device in MIDI > Select Device.";
    return nullptr;
  }
  // The message is appended to, so the reason OpenAlsaOutput gave comes first.
  if (!out) {
    *error = kMidiDeviceProblem;
    *message += " VELK plays silently.";
  }
  return out;
}

MidiOutputLibrary& SystemMidiOutput() {
  // Constructed on the first call and shared by every later caller.
  static MidiOutputLibrary library(OpenSystemMidiDevice);
  return library;
}

}  // namespace velk

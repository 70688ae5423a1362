// SPDX-License-Identifier: GPL-3.0-or-later
// play_start [plays]: how long Play keeps its caller (the window) waiting, and how long until the
// built-in synthesizer sounds, on this machine's real devices: with a sound server running, or
// without any audio output (then playing silently). Each Play after the first finds the
// synthesizer open.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/MessageService.h"
#include "composition/CompositionModel.h"
#include "midi/MidiOutput.h"
#include "midi/OpeningDevice.h"
#include "transport/Player.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  setenv("JACK_NO_START_SERVER", "1", 1);
  const int plays = argc > 1 ? std::atoi(argv[1]) : 3;
  velk::Composition c;
  velk::TrackRecord t;
  t.seedText = "5C4 D E F";
  c.tracks = {t};
  velk::CompositionModel song;
  song.Take(c);
  velk::MidiOutputLibrary& library = velk::SystemMidiOutput();
  velk::CPlayer player(library);
  player.Attach(&song);
  for (int i = 0; i < plays; ++i) {
    const auto pressed = Clock::now();
    player.Play(0, 0);
    const auto returned = Clock::now();
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // Sounding: the device's clock is running and the first tick has come.
    while (!library.Sounding().playing || library.Sounding().tick <= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto sounding = Clock::now();
    const int problem = library.TakeDeviceProblem();
    std::printf("play %d: Play returned after %.1f ms, first tick after %.1f ms%s\n", i + 1,
                ms(returned - pressed), ms(sounding - pressed), problem ? " (device problem)" : "");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    player.Stop();
  }
  return 0;
}

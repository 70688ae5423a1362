// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer for real: FluidSynth with the General MIDI soundfont.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestJackServer.h"
#include "midi/FluidSynthDevice.h"
#include "midi/JackServer.h"
#include "midi/MidiBytes.h"
#include "midi/MidiOutput.h"

namespace velk {
namespace {

// The first frame at or after from that is not silent (above the dither).
int Onset(const std::vector<int16_t>& stereo, int from) {
  for (size_t i = static_cast<size_t>(from) * 2; i < stereo.size(); ++i)
    if (std::abs(stereo[i]) > 8) return static_cast<int>(i / 2);
  return -1;
}

// Renders one second in small pieces, as an audio driver would, and returns where the note
// became audible.
int RenderedOnset(FluidSynthDevice& synth) {
  const int frames = FluidSynthDevice::kSampleRate;
  std::vector<int16_t> audio(static_cast<size_t>(frames) * 2);
  for (int done = 0; done < frames; done += 100)
    synth.RenderS16(audio.data() + 2 * done, std::min(100, frames - done));
  return Onset(audio, 0);
}

TEST(BuiltInSynth, ScheduledNotesSoundAtTheirSampleTime) {
  std::string problem;
  // The instrument's own attack: a note played at frame 0.
  auto reference = FluidSynthDevice::OpenOffline(&problem);
  ASSERT_TRUE(reference) << problem;
  reference->SendNow(kNoteOn, 60, 120);
  const int attack = RenderedOnset(*reference);
  ASSERT_GE(attack, 0);

  for (double at : {100.0, 437.0, 700.0}) {
    auto synth = FluidSynthDevice::OpenOffline(&problem);
    synth->Schedule(at, kNoteOn, 60, 120);
    const int due = static_cast<int>(at * FluidSynthDevice::kSampleRate / 1000);
    EXPECT_NEAR(RenderedOnset(*synth), due + attack, FluidSynthDevice::kBlockFrames / 2) << at;
    EXPECT_NEAR(synth->NowMs(), 1000, 2);
  }
}

// A track's note sounds at the track's level when it is played, not when it was handed over: a
// note handed over at full level and muted before its time stays silent, and one handed over
// muted and raised before its time sounds.
TEST(BuiltInSynth, NotesSoundAtTheirTracksLevelWhenPlayed) {
  std::string problem;
  for (const bool mutedAtPlay : {true, false}) {
    SCOPED_TRACE(mutedAtPlay ? "muted after hand-over" : "raised after hand-over");
    auto synth = FluidSynthDevice::OpenOffline(&problem);
    ASSERT_TRUE(synth) << problem;
    EXPECT_TRUE(synth->PlaysLevels());
    synth->SetLevel(3, mutedAtPlay ? 100 : TrackLevels::kMuted);
    synth->ScheduleNote(200, kNoteOn, 60, 120, /*track=*/3);
    std::vector<int16_t> audio(FluidSynthDevice::kSampleRate / 10 * 2);
    synth->RenderS16(audio.data(), FluidSynthDevice::kSampleRate / 10);  // the first 100 ms
    synth->SetLevel(3, mutedAtPlay ? TrackLevels::kMuted : 100);
    EXPECT_EQ(RenderedOnset(*synth) >= 0, !mutedAtPlay);
  }
}

TEST(BuiltInSynth, CancelledNotesNeverSound) {
  std::string problem;
  auto synth = FluidSynthDevice::OpenOffline(&problem);
  ASSERT_TRUE(synth) << problem;
  synth->Schedule(50, kNoteOn, 60, 120);
  synth->CancelScheduled();
  std::vector<int16_t> audio(FluidSynthDevice::kSampleRate / 5 * 2);
  synth->RenderS16(audio.data(), FluidSynthDevice::kSampleRate / 5);
  EXPECT_EQ(Onset(audio, 0), -1);
}

// Play stops what was playing first: that must not take back the program changes just sent.
TEST(BuiltInSynth, StoppingKeepsWhatWasSentAtOnce) {
  FluidSynthDevice* synth = nullptr;
  MidiOutputLibrary library([&](int, int*, std::string* problem) {
    auto device = FluidSynthDevice::OpenOffline(problem);
    synth = device.get();
    return std::unique_ptr<MidiDevice>(std::move(device));
  });
  library.OpenDevice(kMidiMapper, nullptr);
  ASSERT_NE(synth, nullptr);
  library.SendEvent(StatusOf(kProgramChange, 0), 40, 0);
  library.SendEvent(StatusOf(kProgramChange, 5), 73, 0);
  library.Stop();
  std::vector<int16_t> block(2 * FluidSynthDevice::kBlockFrames);
  synth->RenderS16(block.data(), FluidSynthDevice::kBlockFrames);
  EXPECT_EQ(synth->Program(0), 40);
  EXPECT_EQ(synth->Program(5), 73);
}

TEST(BuiltInSynth, OpensWithSoundOrSaysPlainlyThatThereIsNone) {
  int error = kMidiOk;
  std::string message;
  auto device = OpenSystemMidiDevice(kMidiMapper, &error, &message);
  if (device) {
    EXPECT_EQ(error, kMidiOk);
  } else {
    // Machines without a sound card or sound server, such as the test machines.
    EXPECT_EQ(error, kMidiNoAudioOutput);
    EXPECT_NE(message.find("No audio output"), std::string::npos) << message;
  }
  ASSERT_FALSE(MidiOutputDeviceNames().empty());
  EXPECT_EQ(MidiOutputDeviceNames()[0], "Built-in synthesizer (FluidSynth)");
}

TEST(BuiltInSynth, MissingSoundfontIsNamed) {
  setenv("VELK_SOUNDFONT", "/nonexistent/none.sf2", 1);
  std::string problem;
  auto synth = FluidSynthDevice::OpenOffline(&problem);
  unsetenv("VELK_SOUNDFONT");
  EXPECT_FALSE(synth);
  EXPECT_NE(problem.find("/nonexistent/none.sf2"), std::string::npos) << problem;
}

// A JACK server at 48 kHz runs the synthesizer at 48 kHz: notes keep their pitch and the clock its
// tempo (at a fixed 44.1 kHz everything would play 8.8 % fast). A server of the test's own, on
// the dummy driver; never one started by the synthesizer.
TEST(BuiltInSynth, FollowsTheJackServersSampleRate) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "libjack keeps memory past a client's close, which the leak checker reports";
#endif
  if (::access("/dev/snd", F_OK) == 0 || std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "needs no other audio output that would be chosen first";
  ::setenv("JACK_DEFAULT_SERVER", ("velk-none-" + std::to_string(::getpid())).c_str(), 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  EXPECT_EQ(JackServerSampleRate(), 0);  // none runs, and asking starts none
  testing_support::TestJackServer server(48000, 256);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  ASSERT_EQ(server.rate(), 48000) << "the test's JACK server did not start";
  std::string problem;
  bool noAudio = false;
  std::unique_ptr<FluidSynthDevice> synth = FluidSynthDevice::OpenLive(&problem, &noAudio);
  ASSERT_TRUE(synth) << problem;
  EXPECT_EQ(synth->sampleRate(), 48000);
}

}  // namespace
}  // namespace velk

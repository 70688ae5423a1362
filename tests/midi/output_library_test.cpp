// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/TransportTestSupport.h"
#include "common/MessageService.h"
#include "tests/support/RecordingDevice.h"

namespace velk {
namespace {

using testing_support::FakeTracks;

// Records the order of the library calls the transport makes.
class ScriptedOutput : public MidiOutput {
 public:
  // Logs the device number and returns openResult, so a test can make the open fail.
  int OpenDevice(int device, MidiNotify) override {
    calls.push_back("open " + std::to_string(device));
    return openResult;
  }
  // Each override logs its call through Log and returns kMidiOk; only Close returns closeResult
  // instead.
  int AttachBuffers(MidiEvent*, MidiEvent*) override { return Log("attach"); }
  int SetSpeed(int speed) override { return Log("speed " + std::to_string(speed)); }
  int ChangeSpeed(int speed) override { return Log("change " + std::to_string(speed)); }
  int Play() override { return Log("play"); }
  int Stop() override { return Log("stop"); }
  int Close() override {
    Log("close");
    return closeResult;
  }
  int SendEvent(int status, int data1, int data2) override {
    char text[32];
    // The status is printed as two hex digits, so a program change on channel 3 logs as "send C3
    // 12 0".
    std::snprintf(text, sizeof text, "send %02X %d %d", status, data1, data2);
    return Log(text);
  }
  void ErrorBox(int error, const char* context) override {
    Log("error " + std::to_string(error) + " " + context);
  }
  void MarkFilled(const MidiEvent*) override { Log("filled"); }

  int Log(std::string call) {
    calls.push_back(std::move(call));
    return kMidiOk;
  }
  std::vector<std::string> calls;
  int openResult = kMidiOk;
  int closeResult = kMidiOk;
};

TEST(TransportCalls, ConstructionAttachPlayAndStopInOrder) {
  ScriptedOutput out;
  FakeTracks tracks;
  tracks.Add("C", 3).program = 12;
  tracks.Add("D", 7).program = 127;
  {
    CPlayer player(out);
    // The player attaches buffers and sets speed 60 on construction, before any tracks exist.
    EXPECT_EQ(out.calls, (std::vector<std::string>{"attach", "speed 60"}));
    out.calls.clear();
    player.Attach(&tracks);
    EXPECT_EQ(out.calls, std::vector<std::string>{"change 166"});
    out.calls.clear();
    player.SetDevice(2);
    player.Play(0, 0);
    // Play opens the chosen device and reattaches buffers. It then sends one program change per
    // track, in track order, marks two buffers filled, sets the speed and plays.
    EXPECT_EQ(out.calls, (std::vector<std::string>{"open 2", "attach", "send C3 12 0",
                                                   "send C7 127 0", "filled", "filled",
                                                   "speed 166", "play"}));
    out.calls.clear();
    // From here the next open fails with kMidiNoAudioOutput and each close returns 9. The zero
    // restart pause keeps the second Play from waiting.
    out.openResult = kMidiNoAudioOutput;
    out.closeResult = 9;
    player.SetRestartPause(std::chrono::milliseconds(0));
    player.Play(CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY, 1);
    // Play while already playing first stops and closes, and close's 9 is reported under "Close".
    // The failed open is reported as "error 1 Open", yet playing still goes on. With PLAY_SOLO and
    // track 1, only that track's program change (channel 7, program 127) is sent.
    EXPECT_EQ(out.calls, (std::vector<std::string>{"stop", "close", "error 9 Close", "open 2",
                                                   "error 1 Open", "attach", "send C7 127 0",
                                                   "filled", "filled", "speed 166", "play"}));
    out.calls.clear();
    player.Stop();
    player.Stop();  // stopping while stopped still closes and reports
    EXPECT_EQ(out.calls, (std::vector<std::string>{"stop", "close", "error 9 Close", "stop",
                                                   "close", "error 9 Close"}));
    out.calls.clear();
    out.closeResult = kMidiOk;
  }
  // Destroying the player stops and closes it, and no error is logged because closeResult is back
  // to kMidiOk.
  EXPECT_EQ(out.calls, (std::vector<std::string>{"stop", "close"}));
}

TEST(OutputLibrary, FailedOpenPlaysSilentlyAndSaysWhy) {
  // This opener always fails, giving kMidiNoAudioOutput and a message for ErrorBox to show.
  MidiOutputLibrary library([](int, int* error, std::string* message) {
    *error = kMidiNoAudioOutput;
    *message = "No audio output could be opened.";
    return std::unique_ptr<MidiDevice>();
  });
  EXPECT_EQ(library.OpenDevice(-1, nullptr), kMidiNoAudioOutput);
  MessageRecorder recorder;
  library.ErrorBox(kMidiNoAudioOutput, "Open");
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, "MIDI output (Open): No audio output could be opened.");
  EXPECT_EQ(recorder.messages()[0].caption, "VELK");
  // Even after the failed open the library keeps a silent device that has a clock, and SendEvent
  // still returns kMidiOk.
  ASSERT_NE(library.device(), nullptr);  // silent, but with a clock
  EXPECT_EQ(library.SendEvent(StatusOf(kProgramChange, 0), 5, 0), kMidiOk);
}

TEST(OutputLibrary, MessagesMidiCannotCarryAreNotSent) {
  auto device = std::make_shared<RecordingLog>();
  MidiOutputLibrary library(
      [&](int, int*, std::string*) { return std::make_unique<RecordingDevice>(device); });
  library.OpenDevice(0, nullptr);
  // 128 exceeds the 7-bit data range and 0x40 lacks the status bit, so only the third message
  // reaches the device.
  library.SendEvent(StatusOf(kProgramChange, 0), 128, 0);
  library.SendEvent(0x40, 1, 2);  // a data byte, not a status
  library.SendEvent(StatusOf(kProgramChange, 3), 7, 0);
  const auto messages = device->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].status, StatusOf(kProgramChange, 3));
}

}  // namespace
}  // namespace velk

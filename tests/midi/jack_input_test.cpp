// SPDX-License-Identifier: GPL-3.0-or-later
// VELK:in on a JACK server of the test's own, played into by a client of the test's: notes come
// in order with sane times, a flood is taken or counted, a writer that goes away mid-note gets
// its note-off, VELK undoes only the connection it made, a server that goes away is told once,
// and VELK:in and VELK:out are ports of one client, whichever opens first.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "JackCapture.h"
#include "TestJackServer.h"
#include "midi/JackMidiOutput.h"
#include "midi/MidiDevice.h"
#include "midi/MidiInput.h"
#include "midi/SpscRing.h"

namespace velk {
namespace {

using testing_support::MidiCapture;
using testing_support::TestJackServer;
using Msg = std::array<uint8_t, 3>;

// Polls done every 10 ms for up to ms milliseconds, then asks once more, so a condition that turns
// true right at the end still counts.
bool Eventually(const std::function<bool()>& done, int ms = 4000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A client with one MIDI output that writes what the test queues, up to perCycle messages a
// process cycle, allocating nothing there.
class MidiPlayer {
 public:
  // perCycle caps how many queued messages one process cycle writes, which spreads a burst over
  // many cycles; the default is high enough to be no cap in these tests. If the client cannot
  // open, or activation fails, port_ stays or becomes null and ok() is false.
  explicit MidiPlayer(const char* name, int perCycle = 1 << 20) : perCycle_(perCycle) {
    client_ = jack_client_open(name, JackNoStartServer, nullptr);
    if (!client_) return;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, Process, this);
    if (jack_activate(client_) != 0) port_ = nullptr;
  }
  ~MidiPlayer() { Close(); }
  // client_ is set to null so the destructor, after an explicit Close, does not close the client a
  // second time.
  void Close() {
    if (client_) jack_client_close(client_);
    client_ = nullptr;
  }
  bool ok() const { return port_ != nullptr; }
  std::string port() const { return jack_port_name(port_); }
  // Fails the calling test if the ring of 1 << 15 messages is full; the process callback empties
  // it.
  void Send(uint8_t status, uint8_t data1, uint8_t data2) { ASSERT_TRUE(queue_.TryPush({status, data1, data2})); }
  size_t sent() const { return sent_.load(); }

 private:
  // Runs on JACK's thread: the output buffer is cleared every cycle, then up to perCycle_ messages
  // are popped from the ring and written.
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<MidiPlayer*>(arg);
    void* buffer = jack_port_get_buffer(self->port_, frames);
    jack_midi_clear_buffer(buffer);
    Msg m;
    for (int i = 0; i < self->perCycle_ && self->queue_.TryPop(&m); ++i) {
      // Message i of a cycle goes at frame i modulo the period, so with 256 frames and 3 a cycle
      // they land at frames 0, 1 and 2, keeping their order within the cycle.
      const auto at = static_cast<jack_nframes_t>(i % static_cast<int>(frames));
      // The size comes from the status: real-time (0xF8 and up) is 1 byte, program change (0xC0 to
      // 0xCF) is 2, anything else is 3. For example {0xC3, 7, 0} is written as two bytes, its
      // third left out.
      const size_t size = m[0] >= 0xF8 ? 1 : (m[0] & 0xF0) == 0xC0 ? 2 : 3;
      jack_midi_event_write(buffer, at, m.data(), size);
      // Counted after each write, so sent() tells the test how much of the queue has gone into
      // JACK.
      self->sent_.fetch_add(1);
    }
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  int perCycle_;
  SpscRing<Msg> queue_{1 << 15};
  std::atomic<size_t> sent_{0};
};

// What the listener got, for the test's thread to look at.
struct Heard {
  std::mutex mutex;
  std::vector<MidiInputMessage> messages;
  std::atomic<bool> hold{false};  // the listener waits while set: VELK falls behind
  // The listener MidiInput calls sleeps in 1 ms steps while hold is set, then appends under the
  // mutex that Get also takes from the test's thread.
  MidiInputListener Listener() {
    return [this](const MidiInputMessage& m) {
      while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(m);
    };
  }
  // Returns a copy, so the test can look at it without holding the lock while the listener keeps
  // appending.
  std::vector<MidiInputMessage> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
  size_t size() { return Get().size(); }
};

// Drops the times, keeping status and data bytes to compare with what was played.
std::vector<Msg> Bytes(const std::vector<MidiInputMessage>& messages) {
  std::vector<Msg> out;
  for (const MidiInputMessage& m : messages) out.push_back({m.status, m.data1, m.data2});
  return out;
}

// Skips the test when jackd is missing, and fails it when jackd is there but the server reported
// no sample rate.
#define NEED_SERVER(server)                                   \
  if (!(server).skip().empty()) GTEST_SKIP() << (server).skip(); \
  ASSERT_GT((server).rate(), 0) << "the test's JACK server did not start"

TEST(JackMidiInput, NotesComeInOrderWithSaneTimes) {
  TestJackServer server(48000, 256);
  NEED_SERVER(server);
  Heard heard;
  MidiInput input(heard.Listener());
  ASSERT_EQ(input.Open(), "");
  // At most three messages a cycle, so the 82 messages take many cycles and their times must
  // spread out.
  MidiPlayer player("velk-keys", 3);
  ASSERT_TRUE(player.ok());
  const std::vector<std::string> sources = MidiInputSourceNames();
  EXPECT_NE(std::find(sources.begin(), sources.end(), "JACK: velk-keys:out"), sources.end());
  // VELK's own ports, under whatever name JACK gave its client, must never be offered as sources.
  for (const std::string& s : sources) EXPECT_EQ(s.rfind("JACK: VELK", 0), std::string::npos) << s;
  ASSERT_EQ(input.Connect("JACK: velk-keys:out"), "");
  EXPECT_EQ(input.connected(), "JACK: velk-keys:out");

  // Taken before anything is sent: each message's time must fall between this, less 50 ms, and the
  // moment the last one has been heard.
  const double before = SteadyNowMs();
  std::vector<Msg> played;
  for (uint8_t key = 40; key < 80; ++key) {
    played.push_back({0x90, key, 100});
    played.push_back({0x80, key, 0});
  }
  // A two-byte program change and a one-byte clock pulse check the shorter sizes MidiPlayer
  // writes.
  played.push_back({0xC3, 7, 0});
  played.push_back({0xF8, 0, 0});
  for (const Msg& m : played) player.Send(m[0], m[1], m[2]);
  ASSERT_TRUE(Eventually([&] { return heard.size() >= played.size(); }));
  const double after = SteadyNowMs();
  const std::vector<MidiInputMessage> got = heard.Get();
  EXPECT_EQ(Bytes(got), played);
  // Three messages a cycle of 5.3 ms: they came over some 150 ms, in order of time.
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_GE(got[i].atMs, before - 50) << i;
    EXPECT_LE(got[i].atMs, after) << i;
    if (i > 0) {
      EXPECT_GE(got[i].atMs, got[i - 1].atMs) << i;
    }
  }
  // 82 messages at 3 a cycle is 28 cycles of 256 frames at 48 kHz, some 150 ms, so first and last
  // must lie more than 50 ms apart.
  EXPECT_GT(got.back().atMs - got.front().atMs, 50.0);
  // activity counts the messages received, one for each message played here.
  EXPECT_EQ(input.activity(), played.size());
  std::string problem;
  EXPECT_FALSE(input.TakeProblem(&problem)) << problem;
}

TEST(JackMidiInput, AFloodIsTakenOrCountedAndToldOnce) {
  TestJackServer server(48000, 256);
  NEED_SERVER(server);
  Heard heard;
  MidiInput input(heard.Listener());
  ASSERT_EQ(input.Open(), "");
  // 10,000 messages in a second: 53 a cycle of 5.3 ms.
  MidiPlayer player("velk-flood", 53);
  ASSERT_TRUE(player.ok());
  ASSERT_EQ(input.Connect("JACK: velk-flood:out"), "");
  heard.hold = true;  // VELK's listener is busy meanwhile: the ring fills
  constexpr size_t kFlood = 10000;
  for (size_t i = 0; i < kFlood; ++i) player.Send(0xB0, 1, static_cast<uint8_t>(i & 0x7F));
  // All messages must be in JACK before the listener is let go, so the ring has overflowed by
  // then.
  ASSERT_TRUE(Eventually([&] { return player.sent() == kFlood; }));
  heard.hold = false;
  ASSERT_TRUE(Eventually([&] {
    const MidiInputStats s = input.stats();
    // Every message ends up either delivered or counted as dropped; none may go missing between
    // the two counts.
    return s.received + s.dropped == kFlood;
  }));
  const MidiInputStats s = input.stats();
  EXPECT_GT(s.dropped, 0u);
  EXPECT_EQ(heard.size(), s.received);
  std::string problem;
  ASSERT_TRUE(Eventually([&] { return input.TakeProblem(&problem); }));
  // The reported problem must carry the exact number of drops.
  EXPECT_NE(problem.find(std::to_string(s.dropped) + " messages were dropped"), std::string::npos)
      << problem;
  // A second TakeProblem returns false: the drops are reported once.
  EXPECT_FALSE(input.TakeProblem(&problem)) << "told twice: " << problem;
}

TEST(JackMidiInput, AWriterGoneMidNoteGetsItsNoteOffAndIsToldOnce) {
  TestJackServer server(48000, 256);
  NEED_SERVER(server);
  Heard heard;
  MidiInput input(heard.Listener());
  ASSERT_EQ(input.Open(), "");
  // Held in a unique_ptr so it can be destroyed mid-test, taking its client and port away while
  // note 60 on channel 3 is still held; note 64 was already ended by velocity 0.
  auto player = std::make_unique<MidiPlayer>("velk-gone");
  ASSERT_TRUE(player->ok());
  ASSERT_EQ(input.Connect("JACK: velk-gone:out"), "");
  player->Send(0x92, 60, 100);
  player->Send(0x92, 64, 100);
  player->Send(0x92, 64, 0);
  ASSERT_TRUE(Eventually([&] { return heard.size() == 3; }));
  player.reset();
  // The fourth message is the note-off VELK makes for the note left held, 0x82 60 0.
  ASSERT_TRUE(Eventually([&] { return heard.size() == 4; }));
  EXPECT_EQ(Bytes(heard.Get()).back(), (Msg{0x82, 60, 0}));
  std::string problem;
  ASSERT_TRUE(Eventually([&] { return input.TakeProblem(&problem); }));
  EXPECT_NE(problem.find("velk-gone:out went away"), std::string::npos) << problem;
  EXPECT_EQ(input.connected(), "");
  // Waits so that a second report or a second note-off would have time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(input.TakeProblem(&problem)) << "told twice: " << problem;
  EXPECT_EQ(heard.size(), 4u);
}

TEST(JackMidiInput, ConnectUndoesOnlyVelksConnectionAndEndsItsNotes) {
  TestJackServer server(48000, 256);
  NEED_SERVER(server);
  Heard heard;
  MidiInput input(heard.Listener());
  ASSERT_EQ(input.Open(), "");
  MidiPlayer first("velk-first"), mine("velk-mine");
  ASSERT_TRUE(first.ok() && mine.ok());
  jack_client_t* user = jack_client_open("velk-user", JackNoStartServer, nullptr);
  ASSERT_NE(user, nullptr);
  // Whether the named port has any connection at all, as seen from a client that is neither VELK
  // nor a writer.
  const auto connectedTo = [&](const std::string& from) {
    jack_port_t* port = jack_port_by_name(user, from.c_str());
    const char** to = jack_port_get_all_connections(user, port);
    const bool any = to != nullptr;
    if (to) jack_free(to);
    return any;
  };
  // The user connected one writer; VELK connects another, then a third choice, then none.
  ASSERT_EQ(jack_connect(user, "velk-mine:out", "VELK:in"), 0);
  ASSERT_EQ(input.Connect("JACK: velk-first:out"), "");
  EXPECT_TRUE(connectedTo("velk-first:out"));
  first.Send(0x90, 50, 90);
  ASSERT_TRUE(Eventually([&] { return heard.size() == 1; }));
  // Connecting to a port that does not exist fails, yet the connection to velk-first is undone
  // anyway and its note 50 is ended with a note-off.
  EXPECT_NE(input.Connect("JACK: velk-nobody:out"), "");
  EXPECT_FALSE(connectedTo("velk-first:out"));
  EXPECT_EQ(input.connected(), "");
  ASSERT_TRUE(Eventually([&] { return heard.size() == 2; }));
  EXPECT_EQ(Bytes(heard.Get()).back(), (Msg{0x80, 50, 0}));
  ASSERT_EQ(input.Connect("JACK: velk-first:out"), "");
  // An empty name disconnects without an error.
  ASSERT_EQ(input.Connect(""), "");
  EXPECT_FALSE(connectedTo("velk-first:out"));
  EXPECT_TRUE(connectedTo("velk-mine:out")) << "the user's connection was undone";
  jack_client_close(user);
}

TEST(JackMidiInput, AServerGoneIsToldOnceAndItsNotesEnd) {
  TestJackServer server(48000, 256);
  NEED_SERVER(server);
  Heard heard;
  MidiInput input(heard.Listener());
  ASSERT_EQ(input.Open(), "");
  {
    MidiPlayer player("velk-keys");
    ASSERT_TRUE(player.ok());
    ASSERT_EQ(input.Connect("JACK: velk-keys:out"), "");
    player.Send(0x90, 70, 100);
    ASSERT_TRUE(Eventually([&] { return heard.size() == 1; }));
    // The server is killed while the player is still open and note 70 is held, so VELK sees it
    // vanish mid-note.
    server.Kill();
    // The second message is the note-off VELK makes for note 70 once the server is gone.
    ASSERT_TRUE(Eventually([&] { return heard.size() == 2; }));
  }
  EXPECT_EQ(Bytes(heard.Get()).back(), (Msg{0x80, 70, 0}));
  std::string problem;
  ASSERT_TRUE(Eventually([&] { return input.TakeProblem(&problem); }));
  EXPECT_NE(problem.find("JACK server has stopped"), std::string::npos) << problem;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(input.TakeProblem(&problem)) << "told twice: " << problem;
  EXPECT_EQ(input.connected(), "");
  input.Close();
}

// The ports of VELK's clients, whatever JACK named them ("VELK", "VELK-01", ...).
std::vector<std::string> VelkPorts(jack_client_t* user) {
  // Lists every port on the server and keeps those whose client name is VELK or starts with VELK-,
  // sorted so the comparison does not depend on listing order.
  std::vector<std::string> names;
  if (const char** ports = jack_get_ports(user, nullptr, nullptr, 0)) {
    for (const char** p = ports; *p; ++p) {
      const std::string name = *p;
      if (name.rfind("VELK:", 0) == 0 || name.rfind("VELK-", 0) == 0) names.push_back(name);
    }
    jack_free(ports);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One client holds both ports under the name VELK promises; each way plays while the other is
// open, and the output plays on after the input has closed.
void ExpectOneClient(bool outputFirst) {
  // Each call starts a server of its own, so the two orders share no clients or ports.
  TestJackServer server(48000, 256);
  NEED_SERVER(server);
  MidiCapture capture;
  MidiPlayer player("velk-keys");
  ASSERT_TRUE(capture.ok() && player.ok());
  Heard heard;
  MidiInput input(heard.Listener());
  std::unique_ptr<MidiDevice> output;
  std::string problem;
  if (!outputFirst) {
    ASSERT_EQ(input.Open(), "");
  }
  // The output is opened straight onto the capture client's input.
  output = OpenJackMidiOutput("velk-capture:in", &problem);
  ASSERT_NE(output, nullptr) << problem;
  if (outputFirst) {
    ASSERT_EQ(input.Open(), "");
  }
  jack_client_t* user = jack_client_open("velk-user", JackNoStartServer, nullptr);
  ASSERT_NE(user, nullptr);
  const std::vector<std::string> both{"VELK:in", "VELK:out"};
  // Exactly the two ports, both under the client name VELK: one client holds input and output,
  // whichever opened first.
  EXPECT_EQ(VelkPorts(user), both);

  ASSERT_EQ(input.Connect("JACK: velk-keys:out"), "");
  player.Send(0x90, 60, 100);
  // Both directions play at once: the player's note must reach the listener, the output's note
  // must reach the capture client.
  output->SendNow(0x91, 62, 90);
  ASSERT_TRUE(Eventually([&] { return heard.size() == 1; }));
  EXPECT_EQ(Bytes(heard.Get()).back(), (Msg{0x90, 60, 100}));
  ASSERT_TRUE(Eventually([&] { return capture.Events().size() == 1; }));
  EXPECT_EQ(capture.Events()[0].bytes[1], 62);

  // After the input closes, VELK:in is still listed, since its client also holds the output, and
  // the output must go on sending.
  input.Close();
  EXPECT_EQ(VelkPorts(user), both);
  output->SendNow(0x81, 62, 0);
  ASSERT_TRUE(Eventually([&] { return capture.Events().size() == 2; }));
  EXPECT_EQ(capture.Events()[1].bytes[0], 0x81);
  jack_client_close(user);
}

// The output opens first and the input joins its client.
TEST(JackMidiInput, OneClientNamedVelkWhenTheOutputOpensFirst) { ExpectOneClient(true); }

// The input opens first and the output joins its client.
TEST(JackMidiInput, OneClientNamedVelkWhenTheInputOpensFirst) { ExpectOneClient(false); }

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// JACK's transport read back on a server of the test's own, driven by a client of the test's that
// starts and stops it and, as timebase master, gives the tempo.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "TestJackServer.h"
#include "midi/JackTransport.h"

namespace velk {
namespace {

using testing_support::TestJackServer;

// Calls done() every 10 ms until it returns true or ms have passed, then returns done()'s last
// answer; the default 3000 ms allows up to 300 sleeps.
bool Eventually(const std::function<bool()>& done, int ms = 3000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A timebase master that gives the tempo it is set to.
struct Master {
  // Stays null when opening, activating or taking the timebase fails, and the test asserts on
  // that.
  jack_client_t* client = nullptr;
  std::atomic<double> bpm{0};
  Master() {
    // JackNoStartServer makes the open find only a server already running, here the test's own.
    client = jack_client_open("velk-master", JackNoStartServer, nullptr);
    if (!client) return;
    // Activates first, then takes the timebase with condition 0, which takes it over even from
    // another master. On any failure the client is closed and nulled, so the destructor does not
    // close it twice.
    if (jack_activate(client) != 0 || jack_set_timebase_callback(client, 0, Timebase, this) != 0) {
      jack_client_close(client);
      client = nullptr;
    }
  }
  ~Master() {
    if (client) jack_client_close(client);
  }
  // JACK calls this in its own thread each cycle while this client is master. The position is
  // always bar 1, beat 1, tick 0, and only the tempo changes; bpm is atomic because the test
  // thread writes it while this thread reads it.
  static void Timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void* arg) {
    auto* self = static_cast<Master*>(arg);
    // JackPositionBBT marks the bar, beat and tempo fields as filled in, and a reader relies on
    // that flag to see beats_per_minute.
    pos->valid = JackPositionBBT;
    pos->bar = 1;
    pos->beat = 1;
    pos->tick = 0;
    pos->bar_start_tick = 0;
    pos->beats_per_bar = 4;
    pos->beat_type = 4;
    pos->ticks_per_beat = 1920;
    pos->beats_per_minute = self->bpm.load();
  }
};

TEST(JackTransport, RollingAndTempoAreReadBack) {
  TestJackServer server(48000, 256);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  ASSERT_GT(server.rate(), 0);
  std::unique_ptr<JackTransport> transport = JackTransport::Open();
  ASSERT_NE(transport, nullptr);
  EXPECT_FALSE(transport->Read().rolling);
  // With no master, nothing supplies a tempo, so Read reports 0.
  EXPECT_EQ(transport->Read().bpm, 0) << "no master, no tempo";

  Master master;
  ASSERT_NE(master.client, nullptr);
  master.bpm = 133.5;
  jack_transport_start(master.client);
  ASSERT_TRUE(Eventually([&] {
    const JackTransportState s = transport->Read();
    // The exact comparison works because the master hands 133.5 over unchanged.
    return s.rolling && s.bpm == 133.5;
  }));
  master.bpm = 90;
  ASSERT_TRUE(Eventually([&] { return transport->Read().bpm == 90; }));
  jack_transport_stop(master.client);
  ASSERT_TRUE(Eventually([&] { return !transport->Read().rolling; }));
  EXPECT_FALSE(transport->lost());

  server.Kill();
  // After the kill, lost() turns true, and Read then reports stopped with tempo 0.
  ASSERT_TRUE(Eventually([&] { return transport->lost(); }));
  EXPECT_FALSE(transport->Read().rolling);
  EXPECT_EQ(transport->Read().bpm, 0);
}

TEST(JackTransport, NoServerNoTransport) {
  ::setenv("JACK_DEFAULT_SERVER", "velk-test-nobody", 1);
  EXPECT_EQ(JackTransport::Open(), nullptr);
  ::unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A JACK server of the test's own, on the dummy driver (no sound card needed): clients find it by
// name through JACK_DEFAULT_SERVER, and nothing may start another one.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "midi/JackServer.h"
#include "midi/MidiOutput.h"

namespace velk::testing_support {

class TestJackServer {
 public:
  TestJackServer(int rate, int period) : rate_(std::to_string(rate)), period_(std::to_string(period)) {
    if (std::system("command -v jackd >/dev/null") != 0) {
      skip_ = "jackd is not installed";
      return;
    }
    name_ = "velk-test-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    CloseLostClientsAndStart();
  }
  ~TestJackServer() {
    // A server that did not leave properly (killed, or felled by SIGPIPE when a client closes
    // while it shuts down) keeps its place in JACK's table of servers, which holds only a few,
    // until a server of the same name starts: one is started again and stopped, so that test
    // runs never fill the table.
    const bool left = running_ > 0 ? Stop(SIGTERM) : !killed_;
    if (!left) {
      CloseLostClientsAndStart();
      Stop(SIGTERM);
    }
    ::unsetenv("JACK_DEFAULT_SERVER");
  }
  // Why the test cannot have a server ("": it could, see rate()).
  const std::string& skip() const { return skip_; }
  // The running server's sample rate; 0 if it did not start.
  int rate() const { return running_; }

  // Kills the server as a crash would: no client is told beforehand.
  void Kill() {
    Stop(SIGKILL);
    killed_ = true;
  }
  // Starts the server again under the same name; false if it did not come up.
  bool Restart() {
    Start();
    return running_ > 0;
  }

 private:
  void CloseLostClientsAndStart() {
    // VELK's clients of a server that went away (the built-in synthesizer stays open for the
    // process) are closed first, as the window's listing does: no client, the probe included,
    // would run beside them.
    MidiOutputDeviceNames();
    Start();
  }
  void Start() {
    server_ = ::fork();
    if (server_ == 0) {
      // Its chatter stays out of the test's output, and it holds no pipe of the test's open.
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      ::execlp("jackd", "jackd", "-n", name_.c_str(), "-d", "dummy", "-r", rate_.c_str(), "-p",
               period_.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    for (int i = 0; i < 100 && running_ == 0 && server_ > 0; ++i) {
      ::usleep(50000);
      running_ = JackServerSampleRate();
    }
  }
  // Whether the server exited by itself.
  bool Stop(int signal) {
    int status = 0;
    if (server_ > 0) {
      ::kill(server_, signal);
      ::waitpid(server_, &status, 0);
    }
    server_ = -1;
    running_ = 0;
    return WIFEXITED(status);
  }

  std::string skip_;
  std::string name_;
  std::string rate_, period_;
  pid_t server_ = -1;
  int running_ = 0;
  bool killed_ = false;
};

}  // namespace velk::testing_support

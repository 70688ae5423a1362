// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A JACK server of the test's own, on the dummy driver (no sound card needed): clients find it by
// name through JACK_DEFAULT_SERVER, and nothing may start another one.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "playback/JackServer.h"

namespace velk::testing_support {

class TestJackServer {
 public:
  TestJackServer(int rate, int period) {
    if (std::system("command -v jackd >/dev/null") != 0) {
      skip_ = "jackd is not installed";
      return;
    }
    const std::string name = "velk-test-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    const std::string r = std::to_string(rate), p = std::to_string(period);
    server_ = ::fork();
    if (server_ == 0) {
      ::execlp("jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", r.c_str(), "-p",
               p.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    for (int i = 0; i < 100 && rate_ == 0 && server_ > 0; ++i) {
      ::usleep(50000);
      rate_ = JackServerSampleRate();
    }
  }
  ~TestJackServer() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    ::unsetenv("JACK_DEFAULT_SERVER");
  }
  // Why the test cannot have a server ("": it could, see rate()).
  const std::string& skip() const { return skip_; }
  // The running server's sample rate; 0 if it did not start.
  int rate() const { return rate_; }

 private:
  std::string skip_;
  pid_t server_ = -1;
  int rate_ = 0;
};

}  // namespace velk::testing_support

// SPDX-License-Identifier: GPL-3.0-or-later
// Where no JACK server runs, every way VELK asks for one finds none without a word from the JACK
// library on standard error ("Cannot connect to server socket", "jack server is not running"):
// VELK says what matters in its own words. Each asks first in a process of its own, since the
// library's error printer, once quietened, stays so for the whole process.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "midi/JackMidiInput.h"
#include "midi/JackMidiOutput.h"
#include "midi/JackServer.h"
#include "midi/JackTransport.h"

namespace velk {
namespace {

TEST(JackQuiet, NoServerNoNoise) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A server name that nothing runs under, so that a developer's own server does not answer.
  ::setenv("JACK_DEFAULT_SERVER", ("velk-none-" + std::to_string(::getpid())).c_str(), 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  const std::vector<std::pair<const char*, std::function<bool()>>> askers = {
      {"sample rate", [] { return JackServerSampleRate() == 0; }},
      {"server watch", [] { return JackServerWatch::Open("velk-test watch") == nullptr; }},
      {"output list", [] { return ListJackMidiOutputs().empty(); }},
      {"output", [] {
         std::string problem;
         return OpenJackMidiOutput("", &problem) == nullptr;
       }},
      {"source list", [] { return ListJackMidiSources().empty(); }},
      {"input", [] {
         std::string problem;
         return JackMidiInput::Open(-1, &problem) == nullptr;
       }},
      {"transport", [] { return JackTransport::Open() == nullptr; }},
  };
  for (const auto& [name, ask] : askers) {
    SCOPED_TRACE(name);
    // Exits 0 when it found no server; whatever it wrote to standard error is the failure.
    EXPECT_EXIT(std::_Exit(ask() ? 0 : 1), ::testing::ExitedWithCode(0), ::testing::Eq(""));
  }
  ::unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
}  // namespace velk

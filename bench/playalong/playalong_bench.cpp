// SPDX-License-Identifier: GPL-3.0-or-later
// velk_playalong_bench [--minutes M] [--chord-seconds S] [--turns N] [--only chords|knob|clock|seeds]
// Playing along, measured on a JACK server (bench/playalong/run.sh starts one of its own): VELK
// headless in this process, as the window wires it, and a test client that plays into `VELK:in`
// at exact frames and records `VELK:out`. Prints a table of figures, each with its definition.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Bench.h"
#include "files/Composition.h"

namespace {

// Four busy tracks in C major: short seeds, so that each carries on in short notes.
velk::Composition BusyComposition() {
  velk::Composition c;
  // Tempo 120 as the window plays it: 15000 / 120 is 125 ms a tick (integer division, so a tempo
  // that does not divide 15000 is rounded down).
  c.speed = 15000 / 120;
  c.scalesText = "&C C*8 Am F G7";
  const char* seeds[] = {"5C1F E G E 6C 5G E C", "4E2F G C G", "5G1F A G E D C", "3C2F G E G"};
  const int programs[] = {0, 33, 11, 73};
  // Track i takes seed i, program i and MIDI channel i, so both arrays must keep four entries to
  // match the loop bound.
  for (int i = 0; i < 4; ++i) {
    velk::TrackRecord t;
    t.channel = i;
    t.program = programs[i];
    t.seedText = seeds[i];
    c.tracks.push_back(t);
  }
  return c;
}

void Print(const std::vector<velk_bench::Row>& table) {
  std::printf("\n| measure | figure | value | definition |\n|---|---|---|---|\n");
  for (const velk_bench::Row& r : table)
    std::printf("| %s | %s | %s | %s |\n", r.measure.c_str(), r.figure.c_str(), r.value.c_str(), r.definition.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // With this set, the JACK library does not start a server of its own when none is running; Open
  // then fails and returns its reason instead.
  setenv("JACK_NO_START_SERVER", "1", 1);
  double minutes = 5, chordSeconds = 60;
  int turns = 20;
  std::string only;
  // Options come in flag/value pairs; a flag left without a value at the end fails the i + 1 <
  // argc test and is skipped silently.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    // atof and atoi give 0 for text that is not a number, so a mistyped value becomes 0 rather
    // than an error.
    if (a == "--minutes") minutes = std::atof(argv[i + 1]);
    else if (a == "--chord-seconds") chordSeconds = std::atof(argv[i + 1]);
    else if (a == "--turns") turns = std::atoi(argv[i + 1]);
    else if (a == "--only") only = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: velk_playalong_bench [--minutes M] [--chord-seconds S] [--turns N] "
                           "[--only chords|knob|clock|seeds]\n");
      // Exit status 2 is for bad usage; 1 is for a client or VELK that could not be opened.
      return 2;
    }
  }

  velk_bench::TestClient client;
  // 1 << 19 is 524288 entries, the room for messages each way and for per-cycle peaks.
  const std::string opened = client.Open("velk-playalong-client", size_t{1} << 19);
  if (!opened.empty()) {
    std::fprintf(stderr, "playalong_bench: %s\n", opened.c_str());
    return 1;
  }
  std::vector<velk_bench::Row> table;
  {
    velk_bench::HeadlessVelk velk(size_t{1} << 19);
    const std::string why = velk.Open(BusyComposition());
    if (!why.empty()) {
      std::fprintf(stderr, "playalong_bench: %s\n", why.c_str());
      return 1;
    }
    velk_bench::Bench bench{velk, client, table};
    bench.RunFor(300);
    // The result is not checked: if a port is missing, velkIn() stays empty and the port row below
    // reads "none".
    client.ConnectToVelk();
    // An --only value outside the four names runs no measure, but the input and output rows are
    // still added.
    if (only.empty() || only == "seeds") velk_bench::MeasureSeedCapture(bench);
    if (only.empty() || only == "chords") {
      velk_bench::MeasureChords(bench, 90, chordSeconds);
      velk_bench::MeasureChords(bench, 400, chordSeconds);
    }
    if (only.empty() || only == "knob") {
      velk_bench::MeasureKnob(bench, turns);
      velk_bench::MeasureKnobSynthesizer(bench, turns);
    }
    if (only.empty() || only == "clock") velk_bench::MeasureClock(bench, minutes);
    // Read before velk.Close, so these figures cover every measure that ran.
    const velk::MidiInputStats stats = velk.input().stats();
    bench.Add("input", "messages", std::to_string(stats.received) + " taken, " + std::to_string(stats.dropped) +
                                       " dropped, " + std::to_string(stats.malformed) + " malformed",
              "MidiInput::stats() at the end; the client recorded " + std::to_string(client.received()) +
                  " messages from VELK:out (" + std::to_string(client.inDropped()) + " lost) and sent " +
                  std::to_string(client.late()) + " late");
    bench.Add("input", "port", client.velkIn().empty() ? "none" : client.velkIn(),
              "the JACK port of VELK's input the client played into (VELK:in by name)");
    const velk::PlaybackStats playback = velk.library().stats();
    bench.Add("output", "underruns, late", std::to_string(playback.underruns) + ", " + std::to_string(playback.lateHandOvers),
              "the output library's stats of the last play: blocks not refilled in time, notes handed over after their time");
    velk.Close();
  }
  // The client is opened before VELK and closed after it, so its ports outlive VELK's whole run.
  client.Close();
  Print(table);
  return 0;
}

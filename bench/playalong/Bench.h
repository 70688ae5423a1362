// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the four measures share: VELK and the test client, the owner thread's rounds, the note-ons
// VELK played, and the table the figures go into.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "HeadlessVelk.h"
#include "TestClient.h"

namespace velk_bench {

// One line of the table: a figure, its value and what it is.
struct Row {
  std::string measure;
  std::string figure;
  std::string value;
  std::string definition;
};

struct NoteOn {
  uint32_t frame;
  int channel;
  int pitch;
  int velocity;
};

struct Bench {
  HeadlessVelk& velk;
  TestClient& client;
  std::vector<Row>& table;
  std::mt19937 random{20260217};

  void Add(const std::string& measure, const std::string& figure, const std::string& value,
           const std::string& definition) {
    table.push_back({measure, figure, value, definition});
  }

  // The owner thread's rounds (Apply every 10 ms, as the window's timer) until the server reaches
  // frame; each round's result goes to applied when given.
  void RunUntil(uint32_t frame,
                const std::function<void(const velk::PlayAlong::Applied&)>& applied = {});
  void RunFor(double ms) { RunUntil(client.Now() + client.FramesOf(ms)); }
  // Rounds until done says so or ms have passed; false on the timeout.
  bool RunUntilDone(double ms, const std::function<bool(const velk::PlayAlong::Applied&)>& done);
  // A frame far enough ahead to queue a message for.
  uint32_t Soon() const;

  // The window's Play and Stop, as PlayAlong's transport does them.
  void Play();
  void Stop();

  // VELK's note-ons (velocity above 0) recorded from index from on.
  std::vector<NoteOn> NoteOns(size_t from) const;
};

struct Summary {
  size_t count = 0;
  double median = 0;
  double worst = 0;
};
Summary Summarize(std::vector<double> values);
// "12.3"; "-" for a summary of nothing.
std::string Fixed(double value, int decimals = 1);
std::string MedianWorst(const Summary& s);

// The measures, each adding its rows.
void MeasureChords(Bench& bench, int tempo, double seconds);
void MeasureKnob(Bench& bench, int turns);
void MeasureKnobSynthesizer(Bench& bench, int turns);
void MeasureClock(Bench& bench, double minutes);
void MeasureSeedCapture(Bench& bench);

}  // namespace velk_bench

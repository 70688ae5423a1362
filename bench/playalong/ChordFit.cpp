// SPDX-License-Identifier: GPL-3.0-or-later
// Chord played to the first note that fits it. The client holds a chord on the chord channel every
// 1.5 to 3 s, chords foreign to the composition's C major; VELK follows with Latch on, the scale
// taken from the chord's own key. A note fits a chord when its pitch class is in the scale or
// among the chord tones of the entry the scales text gives for that chord in its key (as a
// composition's harmony would have it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Bench.h"
#include "harmony/HarmonyTable.h"
#include "midi/MidiBytes.h"

namespace velk_bench {
namespace {

// Zero-based channel number: the table's text calls it channel 16.
constexpr int kChordChannel = 15;
// Each chord's notes are released this long after they are struck.
constexpr double kHoldMs = 400;
// Added to the look-ahead to give the point after a chord's strike past which a VELK note-on
// counts as late.
constexpr double kSlackMs = 100;

struct PlayedChord {
  const char* name;
  const char* key;  // the scale named as the scales text names it
  int root;         // pitch class
  int tones[4];
  int toneCount;
};

// None of them is a chord of C major.
constexpr PlayedChord kChords[] = {
    {"F#", "&F#", 6, {0, 4, 7}, 3},      {"Bbm", "&Bbm", 10, {0, 3, 7}, 3},
    {"E", "&E", 4, {0, 4, 7}, 3},        {"Ab7", "&Ab", 8, {0, 4, 7, 10}, 4},
    {"Db", "&Db", 1, {0, 4, 7}, 3},      {"Ebm", "&Ebm", 3, {0, 3, 7}, 3},
    {"B7", "&B", 11, {0, 4, 7, 10}, 4},  {"C#m", "&C#m", 1, {0, 3, 7}, 3},
};
constexpr int kChordCount = static_cast<int>(sizeof kChords / sizeof kChords[0]);

// Builds a one-chord harmony text, such as "&F# F#*4" for the first chord, and returns its first
// entry; if the text does not parse, the message is printed and the program exits with status 1.
velk::HarmonyEntry EntryOf(const PlayedChord& chord) {
  velk::HarmonyTable table;
  std::string message;
  const std::string text = std::string(chord.key) + " " + chord.name + "*4";
  if (!table.Parse(text, &message)) {
    std::fprintf(stderr, "playalong_bench: \"%s\" does not parse: %s\n", text.c_str(), message.c_str());
    std::exit(1);
  }
  return table.entry(0);
}

// The pitch is reduced to its pitch class to pick a cell, so MIDI pitch 66 reads cell 6, the root
// of F#.
bool Fits(const velk::HarmonyEntry& entry, int pitch) {
  const velk::PitchClassCell& cell = entry.cells[static_cast<size_t>(pitch % 12)];
  return cell.inScale || cell.chordTone;
}

struct Struck {
  uint32_t frame;
  int chord;
};

}  // namespace

void MeasureChords(Bench& bench, int tempo, double seconds) {
  TestClient& client = bench.client;
  velk::PlayAlong& playAlong = bench.velk.playAlong();
  velk::PlayAlongSettings settings = playAlong.settings();
  settings.harmonyInput = velk::HarmonyInput::kChannel;
  settings.harmonyChannel = kChordChannel;
  settings.latch = true;
  settings.chordKey = velk::ChordKey::kChord;
  playAlong.SetSettings(settings);
  bench.velk.model().SetTempo(tempo);
  bench.Play();
  bench.RunFor(2000);
  const double lookahead = bench.velk.library().LookaheadMs();

  const size_t from = client.received();
  std::vector<Struck> struck;
  std::uniform_real_distribution<double> gap(1500, 3000);
  std::uniform_int_distribution<int> pick(0, kChordCount - 1);
  const uint32_t start = bench.Soon();
  const uint32_t end = start + client.FramesOf(seconds * 1000);
  int last = -1;
  // Frames are compared as signed differences, so the loop still ends correctly if the frame
  // counter wraps; chords are struck 1.5 to 3 s apart until end.
  for (uint32_t at = start; static_cast<int32_t>(end - at) > 0; at += client.FramesOf(gap(bench.random))) {
    int c = pick(bench.random);
    // A repeat of the previous chord is moved to the next one in kChords (7 wraps to 0), so every
    // strike is a change of chord.
    if (c == last) c = (c + 1) % kChordCount;
    last = c;
    struck.push_back({at, c});
    const PlayedChord& chord = kChords[c];
    for (int k = 0; k < chord.toneCount; ++k)
      client.Send(at, velk::StatusOf(velk::kNoteOn, kChordChannel), static_cast<uint8_t>(48 + chord.root + chord.tones[k]), 100);
    for (int k = 0; k < chord.toneCount; ++k)
      client.Send(at + client.FramesOf(kHoldMs), velk::StatusOf(velk::kNoteOff, kChordChannel),
                  static_cast<uint8_t>(48 + chord.root + chord.tones[k]), 0);
  }
  std::string heard;
  // The rounds go on one second past the last strike window, and the name of each chord VELK
  // reports as changed is collected for the log.
  bench.RunUntil(end + client.FramesOf(1000), [&](const velk::PlayAlong::Applied& a) {
    if (!a.chordChanged) return;
    heard += ' ';
    heard += playAlong.playedChordName();
  });
  bench.Stop();
  settings.harmonyInput = velk::HarmonyInput::kOff;
  playAlong.SetSettings(settings);
  bench.RunFor(300);

  const std::vector<NoteOn> notes = bench.NoteOns(from);
  // Note-ons more than this many frames after a strike are counted as late.
  const uint32_t slack = client.FramesOf(lookahead + kSlackMs);
  std::vector<double> firstFit, settled;
  int late = 0, lateMisfits = 0, unmet = 0;
  // Each chord owns the note-ons from its strike up to the next strike, or up to end for the last
  // one; VELK's notes on the chord channel are left out.
  for (size_t i = 0; i < struck.size(); ++i) {
    const uint32_t at = struck[i].frame;
    const uint32_t next = i + 1 < struck.size() ? struck[i + 1].frame : end;
    const velk::HarmonyEntry entry = EntryOf(kChords[struck[i].chord]);
    bool found = false;
    double lastMisfit = 0;
    for (const NoteOn& n : notes) {
      const int32_t after = static_cast<int32_t>(n.frame - at);
      if (after < 0 || static_cast<int32_t>(n.frame - next) >= 0 || n.channel == kChordChannel) continue;
      const bool fits = Fits(entry, n.pitch);
      if (fits && !found) {
        // Milliseconds from the strike to the first VELK note-on that fits it; the later fitting
        // notes do not change it.
        firstFit.push_back(client.MsOf(after));
        found = true;
      }
      if (!fits) lastMisfit = client.MsOf(after);
      if (after > static_cast<int32_t>(slack)) {
        ++late;
        if (!fits) ++lateMisfits;
      }
    }
    if (!found) ++unmet;
    // Holds the time of the last misfit in the window, or 0 when every note-on fitted, so a chord
    // with no misfits adds 0 to the summary.
    settled.push_back(lastMisfit);
  }

  const std::string m = "chord, tempo " + std::to_string(tempo);
  bench.Add(m, "chords played", std::to_string(struck.size()) + " (" + std::to_string(unmet) + " never met)",
            "chords the client held on channel 16, Latch on, scale of the chord's own key; never met: no "
            "fitting note before the next chord");
  bench.Add(m, "look-ahead ms", Fixed(lookahead), "MidiOutputLibrary::LookaheadMs() on JACK: VELK out");
  bench.Add(m, "to first fit ms", MedianWorst(Summarize(firstFit)),
            "median / worst: chord's note-ons to the first VELK note-on whose pitch class is in the chord's scale or tones");
  bench.Add(m, "last misfit ms", MedianWorst(Summarize(settled)),
            "median / worst: chord's note-ons to the last note-on that does not fit it (0: none)");
  bench.Add(m, "late misfits", std::to_string(lateMisfits) + " of " + std::to_string(late),
            "note-ons starting more than look-ahead + 100 ms after a chord that do not fit it (goal 0), of all such note-ons");
  std::fprintf(stderr, "chords named by VELK at tempo %d:%s\n", tempo, heard.c_str());
}

}  // namespace velk_bench

// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/Names.h"

#include <array>
#include <cstdio>

namespace velk {
namespace {

// General MIDI Level 1, with the spellings this program has always shown.
constexpr std::array<std::string_view, 128> kInstruments = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)",
    "Electric Guitar (clean)", "Electric Guitar (muted)", "Overdriven Guitar",
    "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Choir", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Indexed by pitch class, with C as 0.
constexpr std::array<std::string_view, 12> kNoteNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                          "F#", "G",  "Ab", "A",  "Bb", "B"};

// These are the six characters isspace counts as blank in the C locale.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi's reading, except that a number beyond int's range is reported instead of being undefined.
std::optional<int64_t> ReadInteger(std::string_view text) {
  // As with atoi, leading blanks are skipped first, then at most one sign is read. Text with no
  // digits after that reads as 0, and anything after the digits is ignored, so "12abc" reads as
  // 12.
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The magnitude is allowed to reach 2^31 because INT32_MIN is -2^31. Returning as soon as the
  // value passes that limit also keeps value * 10 far from int64 overflow: "99999999999" fails at
  // its tenth digit.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) return std::nullopt;
  }
  value = negative ? -value : value;
  // The range check happens after the sign is applied, so "2147483648" is rejected while
  // "-2147483648" is accepted.
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return value;
}

}  // namespace

// The range check comes before indexing, so an out-of-range program gives an empty view rather
// than a read outside the table.
std::string_view InstrumentName(int32_t program) {
  return program >= 0 && program < 128 ? kInstruments[static_cast<size_t>(program)]
                                       : std::string_view();
}

std::string_view NoteName(int32_t pitchClass) {
  return pitchClass >= 0 && pitchClass < 12 ? kNoteNames[static_cast<size_t>(pitchClass)]
                                            : std::string_view();
}

// The octave is pitch / 12, so 60 gives "C 5" and 0 gives "C 0". The range check above also keeps
// pitch % 12 within 0..11.
std::string NoteLabel(int32_t pitch) {
  if (pitch < 0 || pitch > 127) return "ERR";
  std::string label(NoteName(pitch % 12));
  label += ' ';
  label += std::to_string(pitch / 12);
  return label;
}

// The addition is done in int64, so even INT32_MAX gives a correct number.
std::string ProgramBoxText(int32_t program) { return std::to_string(program + int64_t{1}); }

std::optional<int32_t> ProgramFromBox(std::string_view text) {
  const std::optional<int64_t> v = ReadInteger(text);
  // Values 0..128 are accepted, and both "0" and "1" give program 0, while 128 gives 127. Values
  // such as 129 or -1 give no program.
  if (!v || *v < 0 || *v > 128) return std::nullopt;
  return *v == 0 ? 0 : static_cast<int32_t>(*v - 1);
}

}  // namespace velk

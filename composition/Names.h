// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of a track panel's program box, instrument name and range labels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

inline constexpr char kInvalidInstrumentMessage[] = "Invalid instrument number - expected 1 to 128";

// The General MIDI name of program 0..127; empty for any other number, so that a program read
// from a damaged file never reaches outside the table.
std::string_view InstrumentName(int32_t program);

// "C", "C#", "D", "Eb", ... "B" for pitch class 0..11; empty otherwise.
std::string_view NoteName(int32_t pitchClass);

// A range label: note name and octave ("C 5" for pitch 60), or "ERR" outside 0..127.
std::string NoteLabel(int32_t pitch);

// The program box shows program + 1.
std::string ProgramBoxText(int32_t program);

// The program the box's text asks for, read like atoi: leading blanks, a sign, then digits up to
// the first other character; empty or non-numeric text reads as 0. 1..128 give programs 0..127
// and 0 gives program 0; anything else, including a number too long for an int, is no program
// (the window then shows kInvalidInstrumentMessage and keeps its program).
std::optional<int32_t> ProgramFromBox(std::string_view text);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readable names for what the harmony table holds: keys by their number, chords from the pitch
// classes an entry marks as chord tones. The table keeps no chord symbols, so a name is found
// again from the notes: the root and quality of the first common chord that holds exactly those
// notes. Where two readings hold the same notes (Cm7 and Eb6) the more usual one is taken; notes
// that make no common chord are listed ("C D E").

#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

struct HarmonyEntry;

// "C", "G", ... "F" for key numbers 0..16 as the scales and chords text numbers them (a minor
// scale is read as its relative major); empty for any other number.
std::string_view KeyName(int32_t key);
// The relative minor of key number 0..16 ("Am" for C); empty for any other number.
std::string RelativeMinorName(int32_t key);

// Pitch class 0..11 spelled as in key: sharps in the sharp keys, flats in the flat keys, and the
// usual mix (C# Eb F# Ab Bb) in C.
std::string_view PitchClassName(int32_t pitchClass, int32_t key);

// "C", "Am", "G7", "Bbmaj7", "F#dim", ... spelled in the entry's key; empty for an entry
// without a chord (a table with no chords, where every note of the key counts as a chord tone).
std::string ChordName(const HarmonyEntry& entry);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Standard MIDI File held whole in memory: written at once and read back (by the tests and
// benchmarks that check what was written). A file too long to hold, a performance recording, is
// written as it comes through MidiFileSpool, in the same bytes WriteMidiFile would write.
//
// Thread: any; nothing here keeps state.

#include <cstdint>
#include <string>
#include <vector>

#include "files/MidiFileBytes.h"

namespace velk {

struct MidiFileEvent {
  uint64_t tick = 0;  // from the start of the file
  // A channel message (status byte first, also where the file used running status), a meta
  // event (FF, type, length, data) or a system exclusive one (F0 or F7, length, data).
  std::vector<uint8_t> bytes;

  bool operator==(const MidiFileEvent&) const = default;
};

struct MidiFileTrack {
  std::vector<MidiFileEvent> events;  // in tick order; the end of the track is not among them
  uint64_t endTick = 0;               // where the track ends: at its last event or later
};

struct MidiFile {
  int format = 1;
  int division = kMidiFileDivision;  // ticks a quarter note
  std::vector<MidiFileTrack> tracks;
};

// The file's bytes: each track closed by its end-of-track event, no running status.
std::vector<uint8_t> WriteMidiFile(const MidiFile& file);
// False with the reason when bytes are not a Standard MIDI File VELK can read (SMPTE division,
// a chunk or event running past its end, a data byte with no status before it).
bool ReadMidiFile(const std::vector<uint8_t>& bytes, MidiFile* file, std::string* problem);

// Writes file at path, replacing any file there only once complete (ReplaceFileWith). Returns
// "" when written, else "Can't write PATH: reason".
std::string SaveMidiFile(const std::string& path, const MidiFile& file);
// Reads the file at path; false with the reason.
bool LoadMidiFile(const std::string& path, MidiFile* file, std::string* problem);

// A meta event's bytes: FF, type, length, data.
std::vector<uint8_t> MetaEvent(uint8_t type, const std::string& data);

}  // namespace velk

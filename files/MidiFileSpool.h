// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Standard MIDI File of format 1 written as its events come, for a file too long to hold in
// memory: the tracks grow side by side, while the file needs each one whole after the other. So
// each track's events are encoded at once (delta time, bytes, no running status: what
// WriteMidiFile writes) into a block of its own; a full block goes to a spool file that has no
// name (nothing is left of it on any way out) and is remembered by where it lies. At the end the
// blocks are copied, track by track, into the file.
//
// While the spool cannot be written (a full disk), blocks stay in memory and are tried again:
// the file can still be written whole, elsewhere if need be.
//
// Thread: one thread at a time.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velk {

class MidiFileSpool {
 public:
  // The spool is made in folder when it is first needed, else in the system's temporary folder.
  MidiFileSpool(size_t trackCount, std::string folder);
  ~MidiFileSpool();
  MidiFileSpool(const MidiFileSpool&) = delete;
  MidiFileSpool& operator=(const MidiFileSpool&) = delete;

  // An event of track at tick, which is never before the track's last (a tick before it is
  // taken as the last).
  void Add(size_t track, uint64_t tick, const uint8_t* bytes, size_t size);
  // Moves the full blocks to the spool file.
  void Flush();
  // Closes every track with its end-of-track event, at endTick or at its last event. Nothing
  // may be added after.
  void End(uint64_t endTick);
  // After End: the whole file to fd, from where it stands. 0, or the errno of what failed (EFBIG:
  // a track too long for its chunk).
  int WriteTo(int fd);
  // Whether the spool could not be read back: what was in it is lost.
  bool lost() const { return lost_; }
  // The errno of the last spool write that failed, 0 if none did.
  int spoolError() const { return spoolError_; }
  // Bytes held in memory, not yet in the spool.
  size_t heldBytes() const;

 private:
  struct Block {
    off_t at;
    size_t size;
  };
  struct Track {
    std::vector<uint8_t> held;  // encoded, not yet in the spool
    std::vector<Block> spooled;
    uint64_t spooledBytes = 0;
    uint64_t lastTick = 0;
  };
  bool OpenSpool();

  std::string folder_;
  std::vector<Track> tracks_;
  int fd_ = -1;
  off_t end_ = 0;
  int spoolError_ = 0;
  bool lost_ = false;
};

}  // namespace velk

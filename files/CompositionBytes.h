// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The .vel byte layout: every version from 100 to 103 is read, version 103 is written.
// Numbers are little-endian int32; texts are fixed-size NUL-filled fields of single-byte
// characters taken as they are.
//
// The reader never reads past the end and never trusts a value: out-of-range values are clamped,
// a file that ends early leaves the missing fields at their defaults, bytes after the last record
// are ignored. The only refusals are the ones the user is told about (the message texts below).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/Composition.h"

namespace velk {

inline constexpr int32_t kCompositionVersion = 103;  // the version written
inline constexpr int32_t kOldestCompositionVersion = 100;
inline constexpr size_t kCompositionHeaderBytes = 1040;
inline constexpr size_t kTrackRecordBytes = 396;
// No reader looks further into a file than this: a full header and kMaxTracks records.
inline constexpr size_t kMaxCompositionBytes = kCompositionHeaderBytes + kMaxTracks * kTrackRecordBytes;

inline constexpr const char* kCantReadFileMessage = "Can't read file";
inline constexpr const char* kNotACompositionMessage = "This ain't no Velk file";
inline constexpr const char* kNewerVersionMessage =
    "This file was made by a newer version of Velk. Please upgrade.";

struct ReadResult {
  bool ok = false;
  std::string message;      // for the user when !ok, empty otherwise
  Composition composition;  // default when !ok
  // The layout the file was read as, 100..103 (versions below 100 read as 100); 0 when !ok.
  int32_t version = 0;
};

// Version 103: the 1040-byte header and one 396-byte record per track. At most kMaxTracks tracks
// are written; texts longer than their field allows are cut. The volume copy is written as
// 100 minus the Vol slider position, whatever the record's volumeCopy holds.
std::vector<uint8_t> WriteComposition(const Composition& composition);

ReadResult ReadComposition(std::span<const uint8_t> bytes);

}  // namespace velk

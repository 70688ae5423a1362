// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loading and saving .vel files. Nothing here shows a message: the texts come back in the results
// and the window or the headless renderer shows them.
//
// Thread: any thread, as long as two saves to the same path do not overlap.

#include <cstdint>
#include <string>
#include <vector>

#include "files/Composition.h"
#include "files/CompositionBytes.h"

namespace velk {

inline constexpr const char* kCantOpenFileMessage = "Can't open file";
inline constexpr const char* kCantWriteFileMessage = "Can't write file";

// "Can't open file" when path cannot be opened or is not a regular file (a FIFO, a device), "Can't read file" when
// reading it fails; otherwise whatever ReadComposition makes of the file's bytes.
ReadResult LoadCompositionFile(const std::string& path);
// The file's bytes as LoadCompositionFile reads them (at most kMaxCompositionBytes of a regular
// file), for a caller that keeps them: "" when read, else "Can't open file" or "Can't read file".
std::string ReadCompositionFileBytes(const std::string& path, std::vector<uint8_t>* bytes);

struct SaveResult {
  bool ok = false;
  // When !ok, "Can't write file", an empty line, then "PATH: reason"; empty otherwise.
  std::string message;
};

// Writes the complete file next to the target under a temporary name and renames it over the
// target, so a failed save leaves an existing file as it was and no temporary file behind.
// The new file gets the existing target's permission bits, or 0666 less the umask for a new one.
// A symbolic link at path is followed: the file it points to is replaced, the link stays.
// A target that nobody may write (mode 0444), or that the user may not write, is not replaced,
// nor one that is no regular file (a device, a pipe).
// Temporaries of the same target left by an earlier save that never finished are removed.
// A failed sync of the folder (other than "not supported") reports the save as failed.
SaveResult SaveCompositionFile(const std::string& path, const Composition& composition);


}  // namespace velk

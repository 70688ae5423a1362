// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces of replacing a file safely, shared by a composition's save and velk-render's output:
// the new file is written under a temporary name beside its target (".song.vel.velk-tmp-XXXXXX")
// and renamed over it only once complete.
//
// Thread: any; nothing here keeps state.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velk {

// Marks a temporary file of a write in progress.
inline constexpr const char* kTemporaryMark = ".velk-tmp-";

// Writing through a link replaces the file it points to; renaming over the link itself would
// turn the link into a plain file.
std::string ResolveLink(const std::string& path);
std::string FolderOf(const std::string& path);
// ".NAME.velk-tmp-" for a target named NAME; six random characters complete a temporary's name.
std::string TemporaryPrefix(const std::string& target);
// mkostemp's template for a temporary file beside target.
std::string TemporaryTemplate(const std::string& target);
// Removes what writes to target that never finished (a crash, a power cut) left behind: the
// temporaries no OutputFile holds locked.
void RemoveStaleTemporaries(const std::string& target);
// The permission bits of a new file: 0666 less the umask.
mode_t NewFileMode();
// Whether a folder sync that ended with errno error (0: none) leaves the write standing: some
// file systems cannot sync a folder and say so.
bool FolderSyncSucceeded(int error);
// The new name is on disk only once its folder is. False when the folder's sync failed.
bool SyncFolder(const std::string& target);
// Writes all of data, going on after interruptions; false with errno set when it cannot.
bool WriteAllBytes(int fd, const uint8_t* data, size_t size);

// Puts bytes in place of the file at path as a whole, or leaves it as it was, through an
// OutputFile and its rules (links followed, only a regular or missing file replaced, a read-only
// one kept). The new file gets the old one's permission bits, or NewFileMode(). Returns 0, or the
// error of what failed (see WriteErrorText); nothing of the attempt is left behind.
int ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace velk

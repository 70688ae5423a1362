// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/NoteList.h"

#include <algorithm>

namespace velk {

// Each call replaces every record with a zeroed one; a request of 300 gives 256 records and one of
// -1 gives none.
void CNoteList::Resize(int n) { notes_.assign(static_cast<size_t>(std::clamp(n, 0, kCapacity)), CNote{}); }

void CNoteList::CopyFrom(const CNoteList& other) {
  // Copying a list onto itself skips the assign, but the loop below still zeroes channel and
  // start.
  if (&other != this) notes_.assign(other.notes_.begin(), other.notes_.end());
  for (CNote& n : notes_) n.channel = n.start = 0;
}

bool CNoteList::Append(const CNote& note) {
  // The refusal at 256 keeps the vector inside the storage reserved for it.
  if (count() >= kCapacity) return false;
  notes_.push_back(note);
  return true;
}

}  // namespace velk

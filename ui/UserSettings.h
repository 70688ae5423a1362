// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's settings (QSettings of the organization "velk", application "VELK":
// ~/.config/velk/VELK.conf).
//
// Thread: the user-interface thread.

namespace velk {

// Settings written before the organization was named sit under "Unknown Organization": they
// are copied over once, when the new place holds none yet. The old file stays as it was.
void MoveOldSettings();

}  // namespace velk

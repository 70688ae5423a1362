// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real-time scheduling for the thread that hands messages to the devices, where the system grants
// it (rtkit, a realtime group, root); elsewhere it runs on as an ordinary thread.

namespace velk {

// Raises the calling thread to a low real-time priority, below any audio server's threads, so
// that it still lets audio render first. False when the system refuses; nothing is said.
bool RequestRealtimePriority();

}  // namespace velk

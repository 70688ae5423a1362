// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's settings (QSettings of the organization "velk", application "VELK":
// ~/.config/velk/VELK.conf).
//
// Thread: the user-interface thread.

#include <string>
#include <vector>

#include "composition/PlayAlong.h"

namespace velk {

// Settings written before the organization was named sit under "Unknown Organization": they
// are copied over once, when the new place holds none yet. The old file stays as it was.
void MoveOldSettings();

// Playing along: how input shapes the harmony, seed capture's channel and the sync source. What
// is missing or unreadable takes its default.
PlayAlongSettings LoadPlayAlongSettings();
void SavePlayAlongSettings(const PlayAlongSettings& settings);

// The input source MIDI > Select Input connected last ("" for none), connected again at start.
std::string LoadInputSource();
void SaveInputSource(const std::string& source);

// The controllers learned, one line each as PlayAlong::MappingLines gives them.
std::vector<std::string> LoadControllerMappings();
void SaveControllerMappings(const std::vector<std::string>& lines);

}  // namespace velk

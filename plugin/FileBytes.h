// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A composition file's bytes as read, kept so that the host's session can store the music
// itself rather than a path that may be gone when the session is reopened.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// At most maxBytes of a regular file (never waits on a FIFO); nothing when it cannot be read.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes);

}  // namespace velk

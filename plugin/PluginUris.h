// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plugin's identifiers, as its Turtle files give them.

namespace velk {

inline constexpr const char* kPluginUri = "urn:velk:plugin";
// The composition file, a patch:writable parameter.
inline constexpr const char* kCompositionUri = "urn:velk:plugin#composition";
// What the host's session keeps: the composition file's bytes and the seed it plays with.
inline constexpr const char* kCompositionBytesUri = "urn:velk:plugin#compositionBytes";
inline constexpr const char* kSeedUri = "urn:velk:plugin#seed";

}  // namespace velk

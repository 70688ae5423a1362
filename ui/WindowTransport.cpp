// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowTransport.h"

#include "transport/Player.h"

namespace velk {

bool WindowTransport::Playing() const { return player_.playing(); }

// The Play button: the whole composition from its beginning.
void WindowTransport::Start() { player_.Play(0, 0); }

void WindowTransport::Stop() { player_.Stop(); }

void WindowTransport::Continue() { player_.Resume(); }

SoundingPosition WindowTransport::Sounding() const { return player_.output().Sounding(); }

}  // namespace velk

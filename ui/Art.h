// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures VELK draws (logo, console picture, icon) live in a resource of this static
// library, which has to be registered before the first use.

namespace velk {
void LoadArt();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Art.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function in the global namespace.
static void RegisterArt() { Q_INIT_RESOURCE(art); }

namespace velk {

void LoadArt() {
  static const bool once = (RegisterArt(), true);
  (void)once;
}

}  // namespace velk

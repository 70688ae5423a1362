// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lanes' and the harmony strip's colours for a desktop's palette. A light desktop gets the
// fixed light set (only the text beside the strip follows the view's own colour). A dark one gets
// a set of the same hues for a dark ground: the lane on the palette's base colour, the notes made
// light enough to stand out on it, the chord blocks dark with the desktop's text on them, every
// text at 4.5:1 or better on what it is drawn on.

#include <QPalette>

#include "draw/LaneColours.h"

namespace velk {

LaneColourSet LaneColoursFor(const QPalette& palette);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Space and Return belong to the control that has the keyboard focus when it has a use for them:
// a button presses, a check box toggles, a text box types. Only elsewhere (a bar, a lane, the
// track list) does Space play and stop.

class QWidget;

namespace velk {

// True when focus has a use of its own for Space, so that the window's Space shortcut must let
// the key through to it.
bool WantsSpace(const QWidget* focus);

// From now on the focused control keeps Space (and a push button Return) from the window's
// shortcuts wherever it has a use for it.
void GiveFocusItsKeys();
// The same, and the push buttons under root answer Return as they would in a dialog.
void GiveKeysToButtons(QWidget* root);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard as the window uses it: where Space plays and stops, and Help > Keyboard
// Shortcuts, built from the menus' own bindings so that the list never disagrees with them.
//
// Thread: the user-interface thread.

#include <QString>

#include <utility>
#include <vector>

class QMenuBar;
class QWidget;

namespace velk {

// Whether the focused control has a use of its own for Space (a button or a check box toggles,
// a text box types it); elsewhere Space plays and stops.
bool FocusUsesSpace(const QWidget* focus);

// Help > Keyboard Shortcuts: each menu command with its keys, then the keys of the controls.
std::vector<std::pair<QString, QString>> ShortcutRows(const QMenuBar& menus);
void ShowKeyboardShortcuts(QWidget* parent, const std::vector<std::pair<QString, QString>>& rows);

}  // namespace velk

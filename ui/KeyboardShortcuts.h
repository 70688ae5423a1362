// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Help > Keyboard Shortcuts, built from the menus' own bindings so that the list never disagrees
// with them. (Where Space plays and stops: ui/FocusKeys.h.)
//
// Thread: the user-interface thread.

#include <QString>

#include <utility>
#include <vector>

class QMenuBar;
class QWidget;

namespace velk {

// Help > Keyboard Shortcuts: each menu command with its keys, then the keys of the controls.
std::vector<std::pair<QString, QString>> ShortcutRows(const QMenuBar& menus);
void ShowKeyboardShortcuts(QWidget* parent, const std::vector<std::pair<QString, QString>>& rows);

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where Open and Save As start, and what they offer besides: the folder of the composition in
// hand, else the last folder used, else the user's music folder; the installed examples as a
// place in the sidebar.
//
// Thread: the user-interface thread.

#include <QString>
#include <QStringList>

class QWidget;

namespace velk {

// The folder a file dialog starts in, given the composition's path (empty for a new one) and the
// last folder a file was opened or saved in (empty when none).
QString StartFolder(const QString& currentPath, const QString& lastFolder, const QString& musicFolder);

// The example compositions' folder that exists: installed beside the program
// (<exe>/../share/velk/examples), else the source tree's (examples/ in the current folder).
QString ExamplesFolder(const QString& programFolder);

// The dialogs themselves; an empty name when cancelled. The last folder is kept in QSettings.
QString ChooseFileToOpen(QWidget* parent, const QString& currentPath);
QString ChooseFileToSave(QWidget* parent, const QString& currentPath);
// Where File > Record writes its MIDI file.
QString ChooseRecordingFile(QWidget* parent, const QString& currentPath);

}  // namespace velk

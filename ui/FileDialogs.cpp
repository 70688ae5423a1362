// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace velk {
namespace {

// The dialogs' filters and the QSettings key that remembers the last folder across runs, shared by
// Open, Save As and Record.
constexpr const char* kFileFilter = "Velk files (*.vel)";
constexpr const char* kMidiFileFilter = "MIDI files (*.mid)";
constexpr const char* kLastFolderKey = "files/lastFolder";

QString MusicFolder() {
  // An empty or missing music location fails isDir, so the home folder is used instead.
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  return QFileInfo(music).isDir() ? music : QDir::homePath();
}

// The dialog's sidebar as the desktop sets it, with the examples added.
void OfferExamples(QFileDialog& dialog) {
  const QString examples = ExamplesFolder(QCoreApplication::applicationDirPath());
  // Neither examples folder exists: the sidebar stays as the desktop set it.
  if (examples.isEmpty()) return;
  QList<QUrl> places = dialog.sidebarUrls();
  places.append(QUrl::fromLocalFile(examples));
  dialog.setSidebarUrls(places);
}

QString Run(QFileDialog& dialog) {
  OfferExamples(dialog);
  // A cancel returns an empty name and leaves the remembered folder unchanged.
  if (dialog.exec() != QDialog::Accepted) return QString();
  // value(0) gives an empty string when nothing was selected, and nothing is remembered then.
  const QString chosen = dialog.selectedFiles().value(0);
  // The chosen file's folder becomes the start of the next dialog of any kind.
  if (!chosen.isEmpty()) QSettings().setValue(kLastFolderKey, QFileInfo(chosen).absolutePath());
  return chosen;
}

// A name to save under: start is a full name to offer, or empty for the usual folder.
QString ChooseNameToSave(QWidget* parent, const char* title, const QString& start,
                         const char* filter, const char* suffix) {
  // A given name opens the dialog on that full name so its file name is offered; otherwise
  // StartFolder gets no current path, so the last folder comes first, then the music folder.
  const QString at =
      start.isEmpty()
          ? StartFolder(QString(), QSettings().value(kLastFolderKey).toString(), MusicFolder())
          : start;
  QFileDialog dialog(parent, title, at, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  return Run(dialog);
}

}  // namespace

// Tried in order: the composition's own folder, the last folder, and the music folder. Only the
// first two are checked to exist.
QString StartFolder(const QString& currentPath, const QString& lastFolder, const QString& musicFolder) {
  if (!currentPath.isEmpty()) {
    const QString folder = QFileInfo(currentPath).absolutePath();
    if (QFileInfo(folder).isDir()) return folder;
  }
  if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) return lastFolder;
  return musicFolder;
}

QString ExamplesFolder(const QString& programFolder) {
  // The installed place is tried first, then "examples" relative to the current working folder.
  // cleanPath removes the "..".
  for (const QString& candidate : {programFolder + "/../share/velk/examples", QStringLiteral("examples")}) {
    const QFileInfo info(candidate);
    if (info.isDir()) return QDir::cleanPath(info.absoluteFilePath());
  }
  return QString();
}

QString ChooseFileToOpen(QWidget* parent, const QString& currentPath) {
  const QString start =
      StartFolder(currentPath, QSettings().value(kLastFolderKey).toString(), MusicFolder());
  QFileDialog dialog(parent, "Open", start, kFileFilter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Only an existing file can be accepted.
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Run(dialog);
}

QString ChooseFileToSave(QWidget* parent, const QString& currentPath) {
  // The "vel" suffix is added when a typed name has none.
  return ChooseNameToSave(parent, "Save As", currentPath, kFileFilter, "vel");
}

QString ChooseRecordingFile(QWidget* parent, const QString& currentPath) {
  // A recording of song.vel is offered as song.mid beside it.
  const QString suggested =
      currentPath.isEmpty() ? QString()
                            : QFileInfo(currentPath).absolutePath() + '/' +
                                  QFileInfo(currentPath).completeBaseName() + ".mid";
  return ChooseNameToSave(parent, "Record", suggested, kMidiFileFilter, "mid");
}

}  // namespace velk

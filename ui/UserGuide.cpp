// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UserGuide.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>

#include <cerrno>

#include "common/MessageService.h"

namespace velk {

// Each candidate is cleaned to an absolute path without "..". For example, with programDir
// "/opt/x/bin" the first becomes "/opt/x/share/velk/" followed by kUserGuidePath, and the third is
// resolved against the current folder.
std::vector<std::string> UserGuideCandidates(const std::string& programDir) {
  const QString dir = QString::fromStdString(programDir);
  return {QDir::cleanPath(dir + "/../share/velk/" + kUserGuidePath).toStdString(),
          QDir::cleanPath(dir + "/../share/doc/velk/" + kUserGuidePath).toStdString(),
          QDir::current().absoluteFilePath(kUserGuidePath).toStdString()};
}

const char* UserGuideMessage(int error) {
  switch (error) {
    case ENOENT: return "Can't find the VELK doc file.";
    case EACCES: return "Can't read the VELK doc file.";
    default: return "For some reason I can't open the VELK doc file.";
  }
}

std::string UserGuideProblem(int error, const std::vector<std::string>& paths) {
  std::string text = UserGuideMessage(error);
  for (const std::string& path : paths) text += "\n" + path;
  return text;
}

void OpenUserGuide(const std::vector<std::string>& candidates,
                   const std::function<bool(const QUrl&)>& open) {
  // Stays ENOENT unless some candidate exists but fails for another reason, so when every
  // candidate is missing the message says the guide can't be found.
  int error = ENOENT;
  std::string troubled;
  for (const std::string& path : candidates) {
    // The first candidate that access() finds readable is opened, and the rest are not tried.
    if (access(path.c_str(), R_OK) == 0) {
      // A relative candidate is resolved against the current folder, and an absolute one is kept
      // as it is, because QUrl::fromLocalFile needs a full path to give the viewer.
      const QString absolute = QDir::current().absoluteFilePath(QString::fromStdString(path));
      const QUrl url = QUrl::fromLocalFile(absolute);
      // Whether a viewer could be started is not checked: the desktop reports that itself.
      if (open)
        open(url);
      else
        QDesktopServices::openUrl(url);
      return;
    }
    // errno is read straight after access() fails, before any other call can change it.
    const int why = errno;
    // Only the first path that fails for a reason other than ENOENT is kept, so a later unreadable
    // path never replaces its error.
    if (why != ENOENT && troubled.empty()) {
      error = why;
      troubled = path;
    }
  }
  // If one path was troubled, the message names only that path; otherwise it lists every candidate
  // under the "can't find" sentence.
  ShowMessage(UserGuideProblem(error, troubled.empty() ? candidates : std::vector{troubled}),
              kUserGuideCaption);
}

void OpenUserGuide() {
  OpenUserGuide(UserGuideCandidates(QCoreApplication::applicationDirPath().toStdString()));
}

}  // namespace velk

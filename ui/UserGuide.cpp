#include "ui/UserGuide.h"

#include <unistd.h>

#include <QDesktopServices>
#include <QFileInfo>

#include <cerrno>

#include "common/MessageService.h"

namespace velk {

const char* UserGuideMessage(int error) {
  switch (error) {
    case ENOENT: return "Can't find the VELK doc file.";
    case EACCES: return "Can't read the VELK doc file.";
    default: return "For some reason I can't open the VELK doc file.";
  }
}

void OpenUserGuide(const std::string& installedCopy, const std::function<bool(const QUrl&)>& open) {
  auto show = [&](const std::string& path) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath());
    // Whether a viewer could be started is not checked: the desktop reports that itself.
    if (open)
      open(url);
    else
      QDesktopServices::openUrl(url);
  };
  if (access(kUserGuidePath, R_OK) == 0) {
    show(kUserGuidePath);
    return;
  }
  const int error = errno;
  if (!installedCopy.empty() && access(installedCopy.c_str(), R_OK) == 0) {
    show(installedCopy);
    return;
  }
  ShowMessage(UserGuideMessage(error), kUserGuideCaption);
}

}  // namespace velk

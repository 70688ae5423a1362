#pragma once
// The user guide: zuzivuz/index.html in the current directory, opened with the desktop's viewer;
// when it is not there, the copy installed with the program.

#include <QUrl>

#include <functional>
#include <string>

namespace velk {

inline constexpr const char* kUserGuidePath = "zuzivuz/index.html";
inline constexpr const char* kUserGuideCaption = "VELK doc";

// Opens the guide with open (the desktop's default viewer unless given); when neither copy can
// be read, shows why, judged by the current directory's copy. installedCopy may be empty.
void OpenUserGuide(const std::string& installedCopy,
                   const std::function<bool(const QUrl&)>& open = nullptr);

// The message for the error of the access check of the guide (errno).
const char* UserGuideMessage(int error);

}  // namespace velk

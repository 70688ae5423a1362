// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// About VELK: what the program is, its version, credits, and the logo.

#include <QDialog>

namespace velk {

inline constexpr const char* kDescription = "VELK composes music while it plays";

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

 protected:
  // The logo is drawn with its own alpha over whatever the box shows, at every paint.
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velk

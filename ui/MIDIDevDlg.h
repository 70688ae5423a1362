// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Select MIDI Device: the built-in synthesizer first (device -1), then the system's MIDI
// outputs. OK makes the selected one the transport's device for the next Play; nothing is kept
// between runs.

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

namespace velk {

class CPlayer;

class CMIDIDevDlg : public QDialog {
  Q_OBJECT

 public:
  // names: entry e is device e - 1 (entry 0 the built-in synthesizer).
  CMIDIDevDlg(CPlayer& player, const std::vector<std::string>& names, QWidget* parent = nullptr);

  void accept() override;

 private:
  CPlayer& player_;
  QListWidget* list_;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI > Select Input: "None" first, then the sources a keyboard or another program plays from.
// The window connects what OK leaves chosen.

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

namespace velk {

class CInputDlg : public QDialog {
  Q_OBJECT

 public:
  // sources: as MidiInputSourceNames gives them; current: the one connected now ("" for none).
  CInputDlg(const std::vector<std::string>& sources, const std::string& current, QWidget* parent = nullptr);

  // After OK: the source chosen, "" for None.
  std::string chosen() const { return chosen_; }
  QListWidget* list() const { return list_; }

  void accept() override;

 private:
  std::vector<std::string> sources_;
  std::string chosen_;
  QListWidget* list_;
};

}  // namespace velk

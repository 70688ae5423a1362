// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI > Controller Map: every control a controller or a key has been learned for, with what
// moves it; Forget takes the selected one away, Forget All every one.

#include <QDialog>

#include <functional>
#include <vector>

#include "composition/ControlTarget.h"

class QListWidget;
class QPushButton;

namespace velk {

class PlayAlong;

class CControllerMapDlg : public QDialog {
  Q_OBJECT

 public:
  using Namer = std::function<QString(const ControlTarget&)>;
  // name: what the user calls a target; changed: after each Forget, so that the window keeps
  // the mappings and their tooltips up to date.
  CControllerMapDlg(PlayAlong& playAlong, Namer name, std::function<void()> changed, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  void ForgetSelected();
  void ForgetAll();

 private:
  void Fill();

  PlayAlong& playAlong_;
  Namer name_;
  std::function<void()> changed_;
  std::vector<ControlTarget> targets_;  // in the list's order
  QListWidget* list_;
  QPushButton* forget_;
  QPushButton* forgetAll_;
};

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI learn as the controls show it: each control a controller can move carries a context menu
// ("Learn MIDI Control", "Forget" when mapped) and a tooltip that names what moves it. The
// controls are known by the ControlTarget they stand for, asked when the menu opens, so that a
// track's controls follow the track when it moves.
//
// Thread: the user-interface thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "composition/ControlTarget.h"

class QMenu;
class QWidget;

namespace velk {

class CompositionModel;

// What the user calls a target: "Tempo", "Play/Stop", "Track 3 Volume", "Track 3 Mute".
QString ControlName(const CompositionModel& model, const ControlTarget& target);

// What learning does; the window wires it to playing along.
struct LearningLinks {
  std::function<void(const ControlTarget&)> learn;
  std::function<void(const ControlTarget&)> forget;
  // "" when nothing moves target.
  std::function<std::string(const ControlTarget&)> mappingName;
};

class ControlLearning : public QObject {
  Q_OBJECT

 public:
  using TargetOf = std::function<std::optional<ControlTarget>()>;

  explicit ControlLearning(LearningLinks links, QObject* parent = nullptr);
  ~ControlLearning() override;

  // control stands for what target gives when asked (none: the control's track has gone). Its
  // tooltip as it is now is the one a mapping's name is added to.
  void Register(QWidget* control, TargetOf target);
  // The menu a right-click on control opens; nullptr for a control not registered.
  std::unique_ptr<QMenu> MenuFor(QWidget* control);
  // Every registered control's tooltip again, after the mappings or the tracks changed.
  void RefreshTips();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QPointer<QWidget> control;
    QString tip;  // without the mapping
    TargetOf target;
  };
  Entry* Find(const QObject* control);

  LearningLinks links_;
  std::vector<Entry> entries_;
};

}  // namespace velk

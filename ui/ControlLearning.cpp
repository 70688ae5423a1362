// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ControlLearning.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>

#include "composition/CompositionModel.h"
#include "composition/EditNames.h"

namespace velk {

// Each target is named in one of two ways. Tempo, Play/Stop and the harmony's Prepare have fixed
// names. Every other kind takes its track's name plus a suffix. A track index outside 0 to
// TrackCount()-1 gives the bare word Track, so settings of a track that is not there are never
// read; for example, index 2 with two tracks named as a mute gives "Track Mute".
QString ControlName(const CompositionModel& model, const ControlTarget& target) {
  using Kind = ControlTarget::Kind;
  // The default only leaves this switch: every kind not named here belongs to a track and is named
  // below.
  switch (target.kind) {
    case Kind::kTempo: return QStringLiteral("Tempo");
    case Kind::kPlayStop: return QStringLiteral("Play/Stop");
    case Kind::kPrepareHarmony: return QStringLiteral("Prepare scales and chords");
    default: break;
  }
  // A track is called by its channel, as its panel's label and its controls' names call it.
  const QString track = target.track >= 0 && target.track < model.TrackCount()
                            ? QStringLiteral("Track %1").arg(model.settings(target.track).channel)
                            : QStringLiteral("Track");
  // Only sliders and mutes are told apart here; any other track kind is named as the track's
  // Prepare.
  switch (target.kind) {
    case Kind::kSlider: return track + ' ' + QString::fromStdString(SliderName(target.slider));
    case Kind::kMute: return track + QStringLiteral(" Mute");
    default: return track + QStringLiteral(" Prepare");
  }
}

// Nothing is watched until Register is called.
ControlLearning::ControlLearning(LearningLinks links, QObject* parent)
    : QObject(parent), links_(std::move(links)) {}

// The QPointer is null for controls already destroyed, so only live controls have the filter taken
// off.
ControlLearning::~ControlLearning() {
  for (const Entry& entry : entries_)
    if (entry.control) entry.control->removeEventFilter(this);
}

void ControlLearning::Register(QWidget* control, TargetOf target) {
  // The tooltip is captured now as the base that RefreshTips adds the mapping's name to, so a
  // control's own tip must be set before it is registered.
  entries_.push_back({control, control->toolTip(), std::move(target)});
  control->installEventFilter(this);
  // A panel's controls go with their track: their entries go with them.
  connect(control, &QObject::destroyed, this, [this, control] {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [control](const Entry& e) { return e.control.isNull() || e.control == control; }),
                   entries_.end());
  });
  // Refreshes every entry so that the new control shows its mapping at once.
  RefreshTips();
}

// A linear search that returns the first entry for control, or nullptr when it is not registered.
ControlLearning::Entry* ControlLearning::Find(const QObject* control) {
  for (Entry& entry : entries_)
    if (entry.control == control) return &entry;
  return nullptr;
}

std::unique_ptr<QMenu> ControlLearning::MenuFor(QWidget* control) {
  Entry* entry = Find(control);
  if (!entry) return nullptr;
  // The target is asked for at this moment rather than at registration. A moved track's control
  // gives its current target, and a control whose track has gone gets no menu.
  const std::optional<ControlTarget> target = entry->target();
  if (!target) return nullptr;
  auto menu = std::make_unique<QMenu>(control);
  // The target is copied into each action, so the action works on the target as it was when the
  // menu opened.
  menu->addAction(QStringLiteral("&Learn MIDI Control"), this, [this, t = *target] {
    if (links_.learn) links_.learn(t);
  });
  // Forget is offered only when a mappingName link exists and reports a non-empty mapping.
  if (links_.mappingName && !links_.mappingName(*target).empty()) {
    menu->addAction(QStringLiteral("&Forget"), this,
                    [this, t = *target] {
                      if (links_.forget) links_.forget(t);
                    });
  }
  return menu;
}

// Each tip is rebuilt from its stored base, so repeated calls never stack mapping lines.
// setToolTip runs only when the text differs.
void ControlLearning::RefreshTips() {
  for (Entry& entry : entries_) {
    if (!entry.control) continue;
    const std::optional<ControlTarget> target = entry.target();
    const std::string mapping = target && links_.mappingName ? links_.mappingName(*target) : std::string();
    const QString tip = mapping.empty()
                            ? entry.tip
                            : entry.tip + QStringLiteral("\nMIDI: ") + QString::fromStdString(mapping);
    if (entry.control->toolTip() != tip) entry.control->setToolTip(tip);
  }
}

bool ControlLearning::eventFilter(QObject* watched, QEvent* event) {
  // Only context-menu events are handled; all others go on to the control.
  if (event->type() != QEvent::ContextMenu) return false;
  auto* control = qobject_cast<QWidget*>(watched);
  std::unique_ptr<QMenu> menu = control ? MenuFor(control) : nullptr;
  // With no menu, false lets the control show its own context menu.
  if (!menu) return false;
  // In place of a scroll bar's own menu: its commands are all on the keys.
  menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
  return true;
}

}  // namespace velk

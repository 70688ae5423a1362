// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Controls found as a user with a screen reader finds them: by their accessible names.

#include <QRegularExpression>
#include <QWidget>

namespace velk {

// The first child of parent of type T named name, or nullptr.
template <typename T>
T* Named(const QWidget* parent, const QString& name) {
  for (T* w : parent->findChildren<T*>())
    if (w->accessibleName() == name) return w;
  return nullptr;
}

// The first child of parent of type T described as description (a text whose name is what it
// shows), or nullptr.
template <typename T>
T* Described(const QWidget* parent, const QString& description) {
  for (T* w : parent->findChildren<T*>())
    if (w->accessibleDescription() == description) return w;
  return nullptr;
}

// A track panel's control: its name is the track's title and what it is ("Track 3 Mute" for
// "Mute"), whatever the track's number.
template <typename T>
T* OnTrack(const QWidget* panel, const QString& what) {
  const QRegularExpression name(QStringLiteral("^Track \\d+ ") + QRegularExpression::escape(what) + '$');
  for (T* w : panel->findChildren<T*>())
    if (name.match(w->accessibleName()).hasMatch()) return w;
  return nullptr;
}

}  // namespace velk

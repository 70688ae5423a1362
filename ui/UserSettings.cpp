// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UserSettings.h"

#include <QCoreApplication>
#include <QSettings>

namespace velk {

void MoveOldSettings() {
  QSettings settings;
  if (!settings.allKeys().isEmpty()) return;
  const QSettings old(QStringLiteral("Unknown Organization"), QCoreApplication::applicationName());
  for (const QString& key : old.allKeys()) settings.setValue(key, old.value(key));
}

}  // namespace velk

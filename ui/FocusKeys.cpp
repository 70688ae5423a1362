// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FocusKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace velk {
namespace {

bool IsReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A window's shortcut on a key fires unless the focused widget accepts the key's shortcut
// override first, as Qt's text boxes do for what they type; buttons do not, so this does it
// for every focused control that has a use for the key.
class ButtonKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if ((key->key() == Qt::Key_Space && WantsSpace(widget)) ||
        (IsReturn(key->key()) && qobject_cast<const QPushButton*>(widget)))
      event->accept();
    return false;
  }
};

ButtonKeys& Filter() {
  static ButtonKeys* filter = new ButtonKeys(QCoreApplication::instance());
  return *filter;
}

}  // namespace

bool WantsSpace(const QWidget* focus) {
  if (!focus || !focus->isEnabled()) return false;
  if (qobject_cast<const QAbstractButton*>(focus) || qobject_cast<const QComboBox*>(focus) ||
      qobject_cast<const QAbstractItemView*>(focus))
    return true;
  if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(focus)) return !rich->isReadOnly();
  return false;
}

void GiveFocusItsKeys() {
  // Once for the whole application: it sees each key's shortcut override before the window does.
  static const bool installed = (QCoreApplication::instance()->installEventFilter(&Filter()), true);
  (void)installed;
}

void GiveKeysToButtons(QWidget* root) {
  GiveFocusItsKeys();
  // Outside a dialog only an auto-default push button answers Return.
  for (QPushButton* push : root->findChildren<QPushButton*>()) push->setAutoDefault(true);
}

}  // namespace velk

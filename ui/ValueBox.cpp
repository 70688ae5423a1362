// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ValueBox.h"

#include <QApplication>
#include <QKeyEvent>

namespace velk {

// Keeps the box read-only at rest and uses that flag as the typing state: LookTyping switches it
// together with the palette, and typing() reads it back. ShowValue stores the value in force in
// shown_ and writes it only at rest. BeginTyping, a focus-in or a double-click opens the box;
// Return, Enter, Escape or losing the focus closes it through EndTyping, which restores shown_
// before calling typed_, so the receiver's ShowValue lands in the resting box.
ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFocusPolicy(Qt::ClickFocus);
}

void ValueBox::ShowValue(const QString& text) {
  shown_ = text;
  if (!typing()) setText(text);
}

void ValueBox::BeginTyping(const QString& first) {
  setFocus(Qt::OtherFocusReason);
  LookTyping(true);
  // An empty first selects everything so the first key replaces it; setModified is needed because
  // setText clears the modified flag, and EndTyping hands on only edited text.
  if (first.isEmpty()) {
    selectAll();
  } else {
    setText(first);
    setModified(true);
  }
}

void ValueBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!typing()) {
    LookTyping(true);
    selectAll();
  }
}

void ValueBox::focusOutEvent(QFocusEvent* event) {
  // Leaving the box commits what was typed, as Return does.
  if (typing()) EndTyping(true);
  QLineEdit::focusOutEvent(event);
}

void ValueBox::keyPressEvent(QKeyEvent* event) {
  // Only unmodified keys end typing; combinations such as Shift+Return go to QLineEdit.
  if (typing() && event->modifiers() == Qt::NoModifier) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      EndTyping(key != Qt::Key_Escape);
      if (bar_) bar_->setFocus(Qt::OtherFocusReason);
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void ValueBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  QLineEdit::mouseDoubleClickEvent(event);
  // Runs after the base handler, which would otherwise leave just the clicked word selected.
  selectAll();
}

void ValueBox::EndTyping(bool commit) {
  const QString text = this->text();
  // Both are read before setText(shown_) overwrites them, so a box opened and left without edits
  // calls nothing.
  const bool edited = isModified();
  LookTyping(false);
  setModified(false);
  setText(shown_);
  deselect();
  // The receiver shows the value in force through ShowValue, which now reaches the box.
  if (commit && edited && typed_) typed_(text);
}

}  // namespace velk

namespace velk {

void ValueBox::LookTyping(bool typing) {
  // The guard keeps a second LookTyping(true) from saving the typing palette as resting_.
  if (typing == this->typing()) return;
  if (typing) {
    resting_ = palette();
    QPalette look = resting_;
    const QPalette system = QApplication::palette(this);
    look.setBrush(QPalette::Base, system.base());
    look.setBrush(QPalette::Text, system.text());
    setPalette(look);
  } else {
    setPalette(resting_);
  }
  setReadOnly(!typing);
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A slider's value box: it shows the value in force and takes a typed one. It reads as a label
// until clicked, double-clicked or opened from its bar (a digit, Return or F2 on the bar); it is
// no Tab stop, so that Tab walks the bars and not 25 boxes more. Return or leaving the box hands
// the text on; Escape puts the value in force back. Either way the focus goes back to the bar.

#include <QLineEdit>

#include <functional>

namespace velk {

class ValueBox : public QLineEdit {
 public:
  explicit ValueBox(QWidget* parent);

  // The bar the box belongs to, which gets the focus back once typing ends.
  void SetBar(QWidget* bar) { bar_ = bar; }
  // Called with the text typed; the receiver sets the value and shows the one in force.
  void SetTyped(std::function<void(const QString&)> typed) { typed_ = std::move(typed); }

  // The value in force; not shown over what the user is typing.
  void ShowValue(const QString& text);
  // Opens the box for typing: with first typed in, or the whole value selected.
  void BeginTyping(const QString& first);
  bool typing() const { return !isReadOnly(); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Ends typing: hands the text on (commit) or drops it, then shows the value in force.
  void EndTyping(bool commit);
  // While typing the box looks like a text box; at rest it keeps the colours it was given.
  void LookTyping(bool typing);

  QWidget* bar_ = nullptr;
  std::function<void(const QString&)> typed_;
  QString shown_;
  QPalette resting_;
};

}  // namespace velk

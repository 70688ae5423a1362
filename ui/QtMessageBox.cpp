// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtMessageBox.h"

#include <QMessageBox>

namespace velk {

// Builds a modal box over the message's owner, maps its icon and buttons onto Qt's, and turns the
// pressed button back into an answer.
MessageAnswer QtMessageBox::Show(const Message& m) {
  QMessageBox box(const_cast<QWidget*>(static_cast<const QWidget*>(m.owner)));
  box.setWindowTitle(QString::fromStdString(m.caption));
  // The caption is read as UTF-8, the text as Latin-1 bytes.
  box.setText(QString::fromLatin1(m.text.c_str()));
  switch (m.icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  switch (m.buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // exec() blocks until the box closes and returns the standard button that closed it.
  switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    // Any other result, such as Ok, reads as Ok when Ok was the only button and as Cancel
    // otherwise.
    default: return m.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
  }
}

}  // namespace velk

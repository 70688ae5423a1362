// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AboutDlg.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/Art.h"
#include "ui/DialogUnits.h"

namespace velk {

// The art resource is registered here, before the first paint loads the logo from it.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  LoadArt();
  setWindowTitle("About VELK");
  const DialogUnits du(font());
  // The size and every place below are in dialog units, so the box grows with its font; only the
  // logo in paintEvent is placed in pixels.
  setFixedSize(du.X(175), du.Y(180));
  // A text's accessible name is the text itself; what it is goes in its description.
  auto line = [&](const QString& text, int y, const char* name) {
    auto* label = new QLabel(text, this);
    label->setAccessibleDescription(name);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    // Each line spans the box's width in a band 8 units high, centred across it.
    label->setGeometry(du.Rect(0, y, 174, 8));
  };
  line(kDescription, 40, "Description");
  line(QString("v.") + VELK_VERSION, 50, "Version");
  line("Seed melodies, continued note by note", 61, "Credits");
  line("Sound: FluidSynth", 83, "Sound");
  line("Window: Qt", 94, "Window");
  auto* block = new QLabel("Made by the VELK team for musicians and tinkerers on Linux.\n"
                           "Licensed under the GNU GPL, version 3 or later.",
                           this);
  block->setAccessibleDescription("Licence");
  block->setWordWrap(true);
  block->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Word wrap breaks the two sentences within 128 units across and 42 down.
  block->setGeometry(du.Rect(23, 117, 128, 42));
  auto* ok = new QPushButton("OK", this);
  ok->setAccessibleName("OK");
  // As the default button, OK is clicked by Return anywhere in the box, which accepts it.
  ok->setDefault(true);
  ok->setGeometry(du.Rect(62, 160, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(67, 18), QImage(":/art/logo.png"));
}

}  // namespace velk

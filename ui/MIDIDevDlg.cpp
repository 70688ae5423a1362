// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MIDIDevDlg.h"

#include <QListWidget>
#include <QPushButton>

#include "transport/Player.h"
#include "ui/DialogUnits.h"

namespace velk {

CMIDIDevDlg::CMIDIDevDlg(CPlayer& player, const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent), player_(player) {
  setWindowTitle("Select MIDI Device");
  const DialogUnits du(font());
  resize(du.X(315), du.Y(183));
  setSizeGripEnabled(true);

  // The list keeps the system's order: an entry's position is its device number plus one.
  list_ = new QListWidget(this);
  list_->setAccessibleName("MIDI devices");
  list_->setSortingEnabled(false);
  list_->setGeometry(du.Rect(7, 7, 301, 155));
  for (size_t e = 0; e < names.size(); ++e) {
    // A device whose name cannot be read keeps its place all the same.
    const QString name = QString::fromStdString(names[e]).trimmed();
    list_->addItem(name.isEmpty() ? QString("MIDI output %1").arg(static_cast<int>(e) - 1) : name);
  }
  list_->setCurrentRow(player_.device() + 1);

  auto* ok = new QPushButton("OK", this);
  ok->setAccessibleName("OK");
  ok->setDefault(true);
  ok->setGeometry(du.Rect(205, 162, 50, 14));
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setAccessibleName("Cancel");
  cancel->setGeometry(du.Rect(258, 162, 50, 14));
  connect(ok, &QPushButton::clicked, this, &CMIDIDevDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CMIDIDevDlg::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &CMIDIDevDlg::accept);
}

void CMIDIDevDlg::accept() {
  // With nothing selected there is no device to name: the previous one stays.
  const int entry = list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
  if (entry >= 0) player_.SetDevice(entry - 1);
  QDialog::accept();
}

}  // namespace velk

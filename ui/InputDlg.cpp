// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/InputDlg.h"

#include <QListWidget>
#include <QPushButton>

#include "ui/DialogUnits.h"

namespace velk {

// chosen_ starts as current, so Cancel, or OK with no row selected, leaves chosen() naming the
// source connected now.
CInputDlg::CInputDlg(const std::vector<std::string>& sources, const std::string& current, QWidget* parent)
    : QDialog(parent), sources_(sources), chosen_(current) {
  setWindowTitle("Select MIDI Input");
  const DialogUnits du(font());
  resize(du.X(315), du.Y(183));
  setSizeGripEnabled(true);

  list_ = new QListWidget(this);
  list_->setAccessibleName("MIDI inputs");
  list_->setSortingEnabled(false);
  list_->setGeometry(du.Rect(7, 7, 301, 155));
  list_->addItem(QStringLiteral("None"));
  // Row 0 is None and source e sits at row e + 1. A current that matches no source leaves row at
  // 0. If names repeat, the last match wins.
  int row = 0;
  for (size_t e = 0; e < sources_.size(); ++e) {
    list_->addItem(QString::fromStdString(sources_[e]));
    if (sources_[e] == current) row = static_cast<int>(e) + 1;
  }
  // A source remembered but gone now shows as None: connecting it would fail.
  list_->setCurrentRow(row);

  auto* ok = new QPushButton("OK", this);
  ok->setAccessibleName("OK");
  ok->setDefault(true);
  ok->setGeometry(du.Rect(205, 162, 50, 14));
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setAccessibleName("Cancel");
  cancel->setGeometry(du.Rect(258, 162, 50, 14));
  connect(ok, &QPushButton::clicked, this, &CInputDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CInputDlg::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &CInputDlg::accept);
}

void CInputDlg::accept() {
  // Row is -1 when no item is selected: neither branch runs and chosen_ keeps its value.
  const int row = list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
  if (row == 0) chosen_.clear();
  // Undoes the one-row offset: row 3 gives sources_[2].
  if (row > 0) chosen_ = sources_[static_cast<size_t>(row - 1)];
  QDialog::accept();
}

}  // namespace velk

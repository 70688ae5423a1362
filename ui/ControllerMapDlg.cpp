// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ControllerMapDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "composition/PlayAlong.h"

namespace velk {

// The list is filled last, once every widget it enables exists, so the dialog opens on the current
// mappings.
CControllerMapDlg::CControllerMapDlg(PlayAlong& playAlong, Namer name, std::function<void()> changed,
                                     QWidget* parent)
    : QDialog(parent), playAlong_(playAlong), name_(std::move(name)), changed_(std::move(changed)) {
  setWindowTitle(QStringLiteral("Controller Map"));
  list_ = new QListWidget(this);
  list_->setAccessibleName(QStringLiteral("Controls and what moves them"));
  forget_ = new QPushButton(QStringLiteral("&Forget"), this);
  forget_->setToolTip(QStringLiteral("The selected control is no longer moved from MIDI."));
  forgetAll_ = new QPushButton(QStringLiteral("Forget &All"), this);
  forgetAll_->setToolTip(QStringLiteral("No control is moved from MIDI any more."));
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(forget_, &QPushButton::clicked, this, &CControllerMapDlg::ForgetSelected);
  connect(forgetAll_, &QPushButton::clicked, this, &CControllerMapDlg::ForgetAll);
  // Forget is lit only while a row is selected; the row becomes -1 when the list empties.
  connect(list_, &QListWidget::currentRowChanged, this,
          [this](int row) { forget_->setEnabled(row >= 0); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(forget_);
  buttons->addWidget(forgetAll_);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  // Sized in font units, 60 average characters by 18 lines, so it grows with the font.
  resize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 18);
  Fill();
}

// Rebuilds the list and targets_ together so that row i always names targets_[i]. With no mappings
// nothing is selected and both Forget buttons are disabled.
void CControllerMapDlg::Fill() {
  list_->clear();
  targets_.clear();
  for (const auto& [target, mapping] : playAlong_.Mappings()) {
    targets_.push_back(target);
    list_->addItem(name_(target) + QStringLiteral(": ") + QString::fromStdString(mapping));
  }
  if (!targets_.empty()) list_->setCurrentRow(0);
  forget_->setEnabled(!targets_.empty());
  forgetAll_->setEnabled(!targets_.empty());
}

void CControllerMapDlg::ForgetSelected() {
  const int row = list_->currentRow();
  // Nothing happens with no selection or with a row beyond targets_.
  if (row < 0 || row >= static_cast<int>(targets_.size())) return;
  playAlong_.Forget(targets_[static_cast<size_t>(row)]);
  Fill();
  // Keeps the selection at the same row, or at the new last row when the end was forgotten.
  // Forgetting row 3 of 4 leaves three rows and selects row 2; an emptied list gives -1, which
  // clears the selection.
  list_->setCurrentRow(std::min(row, list_->count() - 1));
  // Called after the mapping is gone, so that tooltips refreshed from it no longer show it.
  if (changed_) changed_();
}

void CControllerMapDlg::ForgetAll() {
  // Fill then disables both buttons, since no mapping is left.
  playAlong_.ForgetAll();
  Fill();
  if (changed_) changed_();
}

}  // namespace velk

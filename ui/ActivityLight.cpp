// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ActivityLight.h"

#include <QPainter>

namespace velk {

ActivityLight::ActivityLight(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("MIDI input"));
  setToolTip(QStringLiteral("MIDI input: lights while messages come in (MIDI > Select Input)"));
  setFixedSize(sizeHint());
}

void ActivityLight::Watch(std::function<uint64_t()> count) {
  count_ = std::move(count);
  // Starts from the count as it stands, so messages taken before Watch never light it; with no
  // count the baseline is 0.
  seen_ = count_ ? count_() : 0;
  moved_ = false;
}

void ActivityLight::Poll(double nowMs) {
  // With no count, now equals seen_ and the light never moves.
  const uint64_t now = count_ ? count_() : seen_;
  if (now != seen_) {
    seen_ = now;
    movedAtMs_ = nowMs;
    moved_ = true;
  }
  // moved_ keeps it dark before the first change, even while nowMs is still under kLitMs. If the
  // count moved at 1000 ms, a poll at 1100 is lit and one at 1150 is dark, since 150 is not below
  // 150.
  const bool lit = moved_ && nowMs - movedAtMs_ < kLitMs;
  if (lit == lit_) return;
  lit_ = lit;
  setAccessibleDescription(lit_ ? QStringLiteral("receiving") : QString());
  update();
}

QSize ActivityLight::sizeHint() const {
  const int side = fontMetrics().height();
  return QSize(side * 2 + 4, side);
}

void ActivityLight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = height();
  const QRectF dot(2.5, 2.5, side - 5, side - 5);
  // Lit: a green dot; dark: its outline only, so that the light reads without colour too.
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
  painter.setBrush(lit_ ? QBrush(QColor(0x2E, 0xCC, 0x40)) : Qt::NoBrush);
  painter.drawEllipse(dot);
  painter.setFont(font());
  painter.drawText(QRectF(side, 0, width() - side, side), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("In"));
}

}  // namespace velk

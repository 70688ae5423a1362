// SPDX-License-Identifier: GPL-3.0-or-later
// draw_art DIR: paints VELK's pictures (the about box logo, the console picture and the program
// icon) as PNG files with alpha. They are committed; run this again after changing a drawing.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

// Shared palette for all three drawings; kGold is used only, half transparent, for the dashed
// curve joining the note heads.
const QColor kTeal(0, 75, 164);
const QColor kCoral(255, 70, 100);
const QColor kGold(224, 113, 3);

// A row of notes climbing a curve: the continuation of a melody.
void DrawNotes(QPainter& p, QRectF box, int count, double headSize) {
  QPainterPath curve;
  for (int i = 0; i < count; ++i) {
    // t runs from 0 to 1 across the notes; a single note gets t = 0, so the division by count - 1
    // never sees zero.
    const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
    const double x = box.left() + headSize + t * (box.width() - 2.5 * headSize);
    // 0.5 - 0.5·cos(3.3t) rises from 0 at t = 0 to about 0.99 at t = 1, so the last note sits
    // nearly the box's height above the first.
    const double y = box.bottom() - headSize - (0.5 - 0.5 * std::cos(t * 3.3)) *
                                                   (box.height() - 3 * headSize);
    // The first count / 2 notes are teal, the rest coral: with 5 notes, notes 0 and 1 are teal.
    const QColor c = i < count / 2 ? kTeal : kCoral;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // save/restore keeps the rotation to the tilted head, so the stem below is drawn upright.
    p.save();
    p.translate(x, y);
    p.rotate(-20);
    p.drawEllipse(QRectF(-headSize * 0.65, -headSize * 0.45, headSize * 1.3, headSize * 0.9));
    p.restore();
    // The stem is at least one pixel wide: a head size of 5 would otherwise give 0.83.
    p.setPen(QPen(c, std::max(1.0, headSize / 6)));
    p.drawLine(QPointF(x + headSize * 0.55, y - headSize * 0.1),
               QPointF(x + headSize * 0.55, y - headSize * 2.6));
    if (i == 0)
      curve.moveTo(x, y);
    else
      curve.lineTo(x, y);
  }
  // The curve is drawn after the loop so it lies over the notes; alpha 150 of 255 lets them show
  // through.
  p.setPen(QPen(QColor(kGold.red(), kGold.green(), kGold.blue(), 150), std::max(1.0, headSize / 5),
                Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
}

QImage Logo() {
  QImage image(173, 40, QImage::Format_ARGB32_Premultiplied);
  // Transparent fill so the saved PNG keeps alpha around the drawing.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans", 22, QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  p.setFont(font);
  QLinearGradient gradient(0, 0, 100, 40);
  gradient.setColorAt(0, kTeal);
  gradient.setColorAt(1, kCoral);
  p.setPen(QPen(QBrush(gradient), 1));
  p.drawText(QRectF(2, 0, 100, 40), Qt::AlignVCenter | Qt::AlignLeft, "VELK");
  DrawNotes(p, QRectF(98, 2, 74, 36), 5, 6);
  return image;
}

QImage ConsolePicture() {
  QImage image(129, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 170), 1));
  // Five staff lines, 5 pixels apart, from y = 5 to y = 25.
  for (int line = 0; line < 5; ++line) p.drawLine(QPointF(0, 5 + line * 5), QPointF(129, 5 + line * 5));
  DrawNotes(p, QRectF(4, 0, 124, 30), 8, 5);
  return image;
}

QImage Icon() {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(98, 196, 157));
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
  DrawNotes(p, QRectF(28, 40, 200, 180), 4, 34);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object is made first, before any font or text is painted.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_art DIR\n");
    return 2;
  }
  const QString dir = argv[1];
  // && stops at the first failed save, leaving the later files unwritten; main then returns 1.
  const bool ok = Logo().save(dir + "/logo.png") && ConsolePicture().save(dir + "/console.png") &&
                  Icon().save(dir + "/velk.png");
  return ok ? 0 : 1;
}

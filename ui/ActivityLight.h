// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status bar's MIDI-in light: lit for a moment each time the count of messages taken moves,
// so that a player sees that the keyboard reaches VELK without reading numbers.
//
// Thread: the user-interface thread; the count it watches may move on any thread.

#include <QWidget>

#include <cstdint>
#include <functional>

namespace velk {

class ActivityLight : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kLitMs = 150;

  explicit ActivityLight(QWidget* parent = nullptr);

  // What it watches: a count that only grows.
  void Watch(std::function<uint64_t()> count);
  // Looks at the count at nowMs (the steady clock): lit when it moved, dark kLitMs after it last
  // did. Repaints only when that changes.
  void Poll(double nowMs);
  bool lit() const { return lit_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<uint64_t()> count_;
  uint64_t seen_ = 0;
  double movedAtMs_ = 0;
  bool moved_ = false;  // the count has moved since Watch
  bool lit_ = false;
};

}  // namespace velk

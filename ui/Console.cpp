// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Console.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

#include "common/CompositionLimits.h"
#include "common/MessageService.h"
#include "ui/BrushTable.h"
#include "ui/Art.h"
#include "ui/ControlTips.h"
#include "ui/DialogUnits.h"
#include "ui/HarmonyView.h"
#include "ui/KeyScrollBar.h"
#include "ui/ScrollActions.h"

namespace velk {
namespace {

// What the scales editor may hold: what the file keeps, so that a save never cuts it.
constexpr int kMaxScalesText = static_cast<int>(kMaxScalesTextLength);


}  // namespace

CConsole::CConsole(MidiOutput& output, CompositionModel& model, QWidget* parent)
    : QWidget(parent), model_(model), player_(output) {
  LoadArt();
  const DialogUnits du(font());
  // Each control has the name a screen reader says, by which tests find it too.
  auto place = [&](QWidget* w, const char* name, int x, int y, int width, int height) {
    if (name) w->setAccessibleName(QString::fromLatin1(name));
    w->setGeometry(du.Rect(x, y, width, height));
    return w;
  };
  addTrack_ = new QPushButton("Add Track", this);
  place(addTrack_, "Add Track", 4, 25, 77, 16);
  play_ = new QPushButton("Play", this);
  place(play_, "Play", 96, 7, 77, 16);
  stop_ = new QPushButton("Stop", this);
  place(stop_, "Stop", 96, 25, 77, 16);
  auto* tempoGroup = new QGroupBox("Tempo", this);
  place(tempoGroup, "Tempo", 191, 4, 113, 36);
  tempoBar_ = new KeyScrollBar(Qt::Horizontal, KeyScrollBar::Groove::Style, this);
  place(tempoBar_, "Tempo bar", 192, 31, 111, 9);
  tempoBar_->setRange(kMinTempoBar, kMaxTempo);
  tempoBar_->setSingleStep(1);
  tempoBar_->setPageStep(10);
  place(new QLabel("Slow", this), nullptr, 196, 21, 16, 8);
  place(new QLabel("Fast", this), nullptr, 286, 21, 15, 8);
  tempoBox_ = new QLineEdit(this);
  place(tempoBox_, "Tempo value", 235, 16, 23, 12);
  tempoBox_->setReadOnly(true);
  tempoBox_->setFrame(false);
  tempoBox_->setAlignment(Qt::AlignCenter);
  place(new QLabel("Scales & Chords", this), nullptr, 324, 4, 62, 8);
  scales_ = new QPlainTextEdit(this);
  place(scales_, "Scales and chords", 322, 15, 185, 241);
  scales_->setFrameShape(QFrame::NoFrame);
  scales_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scales_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A tab in the text would not read as a separator: Tab moves on, as in the seed box.
  scales_->setTabChangesFocus(true);
  scales_->setPlaceholderText(QString::fromLatin1(tips::kScalesPlaceholder));
  prepare_ = new QPushButton("Prepare", this);
  place(prepare_, "Prepare scales and chords", 456, 2, 53, 13);
  harmonyView_ = new HarmonyView(this);
  place(harmonyView_, "Harmony", 514, 4, 250, 40);
  harmonyView_->setToolTip(QString::fromLatin1(tips::kHarmony));
  setMinimumSize(du.X(770), du.Y(60));
  resize(du.X(770), du.Y(268));

  connect(play_, &QPushButton::clicked, this, [this] { player_.Play(0, 0); });
  connect(stop_, &QPushButton::clicked, this, [this] { player_.Stop(); });
  connect(addTrack_, &QPushButton::clicked, this, [this] {
    if (links_.addTrack) links_.addTrack();
  });
  connect(prepare_, &QPushButton::clicked, this, &CConsole::OnPrepare);
  const std::pair<QWidget*, const char*> tipped[] = {
      {addTrack_, tips::kAddTrack}, {play_, tips::kPlay},     {stop_, tips::kStop},
      {tempoBar_, tips::kTempo},    {tempoBox_, tips::kTempo}, {scales_, tips::kScales},
      {prepare_, tips::kScalesPrepare}};
  for (const auto& [widget, tip] : tipped) widget->setToolTip(QString::fromLatin1(tip));
  connect(scales_, &QPlainTextEdit::textChanged, this, [this] {
    if (scales_->toPlainText().size() > kMaxScalesText) {
      const QSignalBlocker quiet(scales_);
      scales_->setPlainText(scales_->toPlainText().left(kMaxScalesText));
      scales_->moveCursor(QTextCursor::End);
    }
    prepare_->setEnabled(true);
    model_.EditScalesText(scales_->toPlainText().toLatin1().toStdString());
  });
  connect(tempoBar_, &QScrollBar::actionTriggered, this, &CConsole::OnTempoAction);
}

CConsole::~CConsole() { model_.RemoveObserver(this); }

void CConsole::Attach(ConsoleLinks links) {
  links_ = std::move(links);
  // The console and its buttons and labels paint with the frame's slot 17; the editor and the
  // scroll bar keep their own colours.
  static const BrushTable fallback;
  const BrushTable& brushes = links_.brushes ? *links_.brushes : fallback;
  const QColor background = brushes.Color(BrushTable::kConsoleBackground);
  for (QWidget* w : std::initializer_list<QWidget*>{this, addTrack_, play_, stop_, prepare_}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Button, background);
    w->setPalette(p);
  }
  setAutoFillBackground(true);
  QPalette boxPalette = tempoBox_->palette();
  boxPalette.setColor(QPalette::Base, background);
  tempoBox_->setPalette(boxPalette);

  // Refills run on the player thread, under the tracks' lock: a window busy drawing or in a
  // dialog never makes the music late.
  player_.Attach(links_.tracks);
  player_.SetFilledHook(links_.filled);
  model_.AddObserver(this);
  TempoChanged();
  HarmonyChanged();
  prepare_->setEnabled(false);
  addTrack_->setEnabled(true);
}

void CConsole::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.drawImage(QPoint(10, 10), QImage(":/art/console.png"));
}

void CConsole::SetScalesText(const std::string& text) {
  const std::string message = model_.SetScalesText(text);
  if (!message.empty()) ShowParseError(message);
}

void CConsole::HarmonyChanged() {
  const QString text = QString::fromLatin1(model_.scalesText().c_str());
  if (scales_->toPlainText() != text) {
    const QSignalBlocker quiet(scales_);
    scales_->setPlainText(text);
  }
  harmonyView_->SetHarmony(model_.harmony());
}

void CConsole::TempoChanged() { ShowTempo(player_.SetTempoFromSpeed(model_.speed())); }

void CConsole::ShowSounding(int64_t tick) { harmonyView_->SetNow(tick); }

const HarmonyTimeline& CConsole::harmonyTimeline() const { return harmonyView_->timeline(); }

void CConsole::SetTempoFromSpeed(int speed) { model_.SetSpeed(speed); }

void CConsole::EnableAddTrack(bool enable) { addTrack_->setEnabled(enable); }

void CConsole::OnPrepare() {
  const std::string message = model_.PrepareScales();
  if (message.empty())
    prepare_->setEnabled(false);
  else
    ShowParseError(message);
}

void CConsole::ShowParseError(const std::string& message) {
  ShowMessage(message, kCaption, MessageButtons::Ok, MessageIcon::None, this);
}

void CConsole::OnTempoAction(int action) {
  const std::optional<ScrollCommand> command = CommandOf(action);
  if (!command || *command == ScrollCommand::EndScroll) return;
  const ScrollBarScale tempoScale{kMinTempo, kMaxTempo, 1, 10};
  const int current = std::clamp(tempoBox_->text().toInt(), kMinTempo, kMaxTempo);
  const ScrollStepResult step = ScrollStep(tempoScale, current, *command, tempoBar_->sliderPosition());
  model_.SetTempo(step.position);
  // The tempo as moved, which 15000 / speed may round away from (400 is speed 37, shown as 405).
  ShowTempo(step.position);
}

void CConsole::ShowTempo(int tempo) {
  const QSignalBlocker quiet(tempoBar_);
  tempoBar_->setSliderPosition(std::clamp(tempo, kMinTempoBar, kMaxTempo));
  tempoBar_->setValue(tempoBar_->sliderPosition());
  tempoBox_->setText(QString::number(tempo));
}

}  // namespace velk

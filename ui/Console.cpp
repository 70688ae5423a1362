// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Console.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

#include "common/CompositionLimits.h"
#include "common/MessageService.h"
#include "composition/TempoSpeed.h"
#include "ui/BrushTable.h"
#include "ui/Art.h"
#include "ui/ControlLearning.h"
#include "ui/ControlTips.h"
#include "ui/DialogUnits.h"
#include "ui/HarmonyView.h"
#include "ui/KeyScrollBar.h"
#include "ui/ScrollActions.h"

namespace velk {
namespace {

// What the scales editor may hold: what the file keeps, so that a save never cuts it.
constexpr int kMaxScalesText = static_cast<int>(kMaxScalesTextLength);

// The layout in dialog units. Everything left of the scales box keeps its place; the scales box
// and the harmony view share what is right of it, down to their narrowest, so that the window
// fits a laptop's screen.
constexpr int kScalesLeft = 322;
constexpr int kScalesTop = 15;
constexpr int kScalesWidest = 185;
constexpr int kScalesNarrowest = 120;
constexpr int kPrepareWidth = 53;
constexpr int kHarmonyGap = 7;
constexpr int kHarmonyWidest = 250;
constexpr int kHarmonyNarrowest = 80;
constexpr int kRightMargin = 6;

QString TempoDescription(int tempo) {
  return QStringLiteral("Tempo %1 quarter notes a minute, 20 to 400").arg(tempo);
}

}  // namespace

int CConsole::MinimumWidth(const QFont& font) {
  return DialogUnits(font).X(kScalesLeft + kScalesNarrowest + kHarmonyGap + kHarmonyNarrowest +
                             kRightMargin);
}

CConsole::CConsole(MidiOutput& output, CompositionModel& model, QWidget* parent)
    : QWidget(parent), model_(model), player_(output) {
  LoadArt();
  const DialogUnits du(font());
  // Each control has the name a screen reader says, by which tests find it too, and a
  // description of what it does.
  auto place = [&](QWidget* w, const char* name, int x, int y, int width, int height) {
    if (name) w->setAccessibleName(QString::fromLatin1(name));
    w->setGeometry(du.Rect(x, y, width, height));
    return w;
  };
  addTrack_ = new QPushButton("&Add Track", this);
  place(addTrack_, "Add Track", 4, 25, 77, 16);
  play_ = new QPushButton("&Play", this);
  place(play_, "Play", 96, 7, 77, 16);
  stop_ = new QPushButton("&Stop", this);
  place(stop_, "Stop", 96, 25, 77, 16);
  // The tempo's controls are the group's children, so that its mnemonic reaches them.
  auto* tempoGroup = new QGroupBox("&Tempo", this);
  place(tempoGroup, "Tempo", 191, 4, 113, 36);
  auto inGroup = [&](QWidget* w, const char* name, int x, int y, int width, int height) {
    place(w, name, x, y, width, height);
    w->setGeometry(w->geometry().translated(-tempoGroup->x(), -tempoGroup->y()));
    return w;
  };
  tempoBox_ = new QLineEdit(tempoGroup);
  inGroup(tempoBox_, "Tempo value", 235, 16, 23, 12);
  tempoBox_->setReadOnly(true);
  tempoBox_->setFrame(false);
  tempoBox_->setAlignment(Qt::AlignCenter);
  tempoBox_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), tempoBox_));
  tempoBar_ = new KeyScrollBar(Qt::Horizontal, KeyScrollBar::Groove::Style, tempoGroup);
  inGroup(tempoBar_, "Tempo bar", 192, 31, 111, 9);
  tempoBar_->setRange(kMinTempoBar, kMaxTempo);
  tempoBar_->setSingleStep(1);
  tempoBar_->setPageStep(10);
  // Up and Page Up make it faster, as Right does: a scroll bar's controls run the other way.
  tempoBar_->setInvertedControls(false);
  inGroup(new QLabel("Slow", tempoGroup), nullptr, 196, 21, 16, 8);
  inGroup(new QLabel("Fast", tempoGroup), nullptr, 286, 21, 15, 8);
  auto* scalesLabel = new QLabel("S&cales && Chords", this);
  place(scalesLabel, nullptr, 324, 4, 62, 8);
  scales_ = new QPlainTextEdit(this);
  scales_->setAccessibleName("Scales and chords");
  scalesLabel->setBuddy(scales_);
  scales_->setFrameShape(QFrame::NoFrame);
  scales_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // More text than shows can be scrolled to.
  scales_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A tab in the text would not read as a separator: Tab moves on, as in the seed box.
  scales_->setTabChangesFocus(true);
  scales_->setPlaceholderText(QString::fromLatin1(tips::kScalesPlaceholder));
  prepare_ = new QPushButton("P&repare", this);
  prepare_->setAccessibleName("Prepare scales and chords");
  harmonyView_ = new HarmonyView(this);
  harmonyView_->setAccessibleName("Harmony");
  harmonyView_->setToolTip(QString::fromLatin1(tips::kHarmony));
  setMinimumSize(MinimumWidth(font()), du.Y(60));
  resize(du.X(770), du.Y(268));
  Fold();

  // Reading order: the buttons, the tempo as shown then its bar, the scales' header line (with
  // Prepare) then their text.
  QWidget* order[] = {addTrack_, play_, stop_, tempoBox_, tempoBar_, prepare_, scales_};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  for (QPushButton* button : {addTrack_, play_, stop_, prepare_}) {
    // Return clicks a focused button, as Space does (Qt gives that to dialogs' buttons only).
    button->setAutoDefault(true);
    button->installEventFilter(this);
  }
  tempoBox_->installEventFilter(this);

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
  for (const auto& [widget, tip] : tipped) {
    widget->setToolTip(QString::fromLatin1(tip));
    widget->setAccessibleDescription(QString::fromLatin1(tip));
  }
  harmonyView_->setAccessibleDescription(QString::fromLatin1(tips::kHarmony));
  connect(scales_, &QPlainTextEdit::textChanged, this, &CConsole::OnScalesEdited);
  connect(tempoBar_, &QScrollBar::actionTriggered, this, &CConsole::OnTempoAction);
  connect(tempoBox_, &QLineEdit::returnPressed, this, &CConsole::CommitTypedTempo);
}

CConsole::~CConsole() { model_.RemoveObserver(this); }

void CConsole::Attach(ConsoleLinks links) {
  links_ = std::move(links);
  // The console, its buttons, labels and the tempo box paint on the frame's slot 17, with texts
  // that read on it; the editor and the scroll bar keep the desktop's colours.
  static const BrushTable fallback;
  const BrushTable& brushes = links_.brushes ? *links_.brushes : fallback;
  const int slot = BrushTable::kConsoleBackground;
  setPalette(brushes.PaletteOn(slot, palette()));
  for (QWidget* w : std::initializer_list<QWidget*>{scales_, tempoBar_})
    w->setPalette(QApplication::palette(w));
  setAutoFillBackground(true);

  // Refills run on the player thread, under the tracks' lock: a window busy drawing or in a
  // dialog never makes the music late.
  player_.Attach(links_.tracks);
  player_.SetFilledHook(links_.filled);
  model_.AddObserver(this);
  TempoChanged();
  HarmonyChanged();
  prepare_->setEnabled(false);
  addTrack_->setEnabled(true);
  if (ControlLearning* learning = links_.learning) {
    using Kind = ControlTarget::Kind;
    const auto target = [](Kind kind) {
      return [kind]() -> std::optional<ControlTarget> {
        ControlTarget t;
        t.kind = kind;
        return t;
      };
    };
    learning->Register(tempoBar_, target(Kind::kTempo));
    // Play and Stop are one control to a controller: a key or pad plays and stops.
    learning->Register(play_, target(Kind::kPlayStop));
    learning->Register(stop_, target(Kind::kPlayStop));
    learning->Register(prepare_, target(Kind::kPrepareHarmony));
  }
}

void CConsole::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  if (picture_.isNull()) picture_.load(QStringLiteral(":/art/console.png"));
  painter.drawPixmap(QPoint(10, 10), picture_);
}

void CConsole::SetScalesText(const std::string& text) {
  const std::string message = model_.SetScalesText(text);
  if (!message.empty()) ShowParseError(message);
}

void CConsole::HarmonyChanged() {
  // The harmony changes only as a text is prepared or applied (loading, Undo): that text is
  // now in force.
  preparedText_ = QString::fromLatin1(model_.scalesText().c_str());
  if (scales_->toPlainText() != preparedText_) {
    const QSignalBlocker quiet(scales_);
    scales_->setPlainText(preparedText_);
  }
  prepare_->setEnabled(scales_->toPlainText() != preparedText_);
  harmonyView_->SetHarmony(model_.harmony());
}

void CConsole::OnScalesEdited() {
  const int excess = static_cast<int>(scales_->toPlainText().size()) - kMaxScalesText;
  if (excess > 0) {
    // A full box refuses what was just typed or pasted: the characters before the cursor go
    // (the rest from the end when the text was set whole), and the cursor stays where it was.
    const QSignalBlocker quiet(scales_);
    QTextCursor cursor = scales_->textCursor();
    const int at = cursor.position();
    const int before = std::min(excess, at);
    cursor.setPosition(at - before);
    cursor.setPosition(at, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (excess > before) {
      cursor.movePosition(QTextCursor::End);
      cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, excess - before);
      cursor.removeSelectedText();
      cursor.setPosition(at - before);
    }
    scales_->setTextCursor(cursor);
  }
  const QString text = scales_->toPlainText();
  prepare_->setEnabled(text != preparedText_);
  model_.EditScalesText(text.toLatin1().toStdString());
}

void CConsole::TempoChanged() {
  player_.SetTempoFromSpeed(model_.speed());
  ShowTempo(TempoOfSpeed(model_.speed()));
}

void CConsole::ShowSounding(int64_t tick) { harmonyView_->SetNow(tick); }

const HarmonyTimeline& CConsole::harmonyTimeline() const { return harmonyView_->timeline(); }

void CConsole::SetTempoFromSpeed(int speed) { model_.SetSpeed(speed); }

void CConsole::FocusTempo() { tempoBar_->setFocus(); }

void CConsole::EnableAddTrack(bool enable) { addTrack_->setEnabled(enable); }

void CConsole::OnPrepare() {
  const std::string message = model_.PrepareScales();
  // A text that does not parse is not in force: Prepare stays lit.
  prepare_->setEnabled(!message.empty());
  if (!message.empty()) ShowParseError(message);
}

void CConsole::ShowParseError(const std::string& message) {
  ShowMessage(message, kCaption, MessageButtons::Ok, MessageIcon::None, this);
}

void CConsole::OnTempoAction(int action) {
  const std::optional<ScrollCommand> command = CommandOf(action);
  if (!command || *command == ScrollCommand::EndScroll) return;
  const ScrollBarScale tempoScale{kMinTempo, kMaxTempo, 1, 10};
  const int current = TempoOfSpeed(model_.speed());
  const int onBar = std::clamp(current, kMinTempo, kMaxTempo);
  const ScrollStepResult step = ScrollStep(tempoScale, onBar, *command, tempoBar_->sliderPosition());
  // Where speeds are far apart a step lands on the next tempo a speed plays; a step that does not
  // move keeps the speed in force (an old file's 405 stays).
  const int tempo = TempoStep(current, step.position == onBar ? current : step.position);
  if (step.counted) model_.SetSpeed(tempo == current ? model_.speed() : SpeedOfTempo(tempo));
  ShowTempo(TempoOfSpeed(model_.speed()));
}

void CConsole::CommitTypedTempo() {
  const int shown = TempoOfSpeed(model_.speed());
  bool number = false;
  const int typed = tempoBox_->text().toInt(&number);
  if (number && typed != shown) model_.SetTempo(typed);
  ShowTempo(TempoOfSpeed(model_.speed()));
}

void CConsole::EditTempoBox(bool editing) {
  tempoBox_->setReadOnly(!editing);
  // A frame shows that the box takes typing now.
  tempoBox_->setFrame(editing);
  if (editing) tempoBox_->selectAll();
}

bool CConsole::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tempoBox_) {
    if (event->type() == QEvent::FocusIn) {
      EditTempoBox(true);
    } else if (event->type() == QEvent::FocusOut) {
      CommitTypedTempo();
      EditTempoBox(false);
    } else if (event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      ShowTempo(TempoOfSpeed(model_.speed()));
      tempoBox_->selectAll();
      return true;
    }
    return false;
  }
  // A focused button answers Space and Return itself, before the window's Space (Play/Stop).
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    if (plain && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                  key->key() == Qt::Key_Enter))
      event->accept();
  }
  return false;
}

void CConsole::ShowTempo(int tempo) {
  const QSignalBlocker quiet(tempoBar_);
  tempoBar_->setSliderPosition(std::clamp(tempo, kMinTempoBar, kMaxTempo));
  tempoBar_->setValue(tempoBar_->sliderPosition());
  tempoBox_->setText(QString::number(tempo));
  tempoBar_->setAccessibleDescription(TempoDescription(tempo));
  tempoBox_->setAccessibleDescription(TempoDescription(tempo));
}

void CConsole::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fold();
}

void CConsole::Fold() {
  const DialogUnits du(font());
  // The harmony view gives way first, then the scales box.
  const int room = width() - du.X(kScalesLeft + kHarmonyGap + kRightMargin);
  const int harmony = std::clamp(room - du.X(kScalesWidest), du.X(kHarmonyNarrowest), du.X(kHarmonyWidest));
  const int scalesWidth = std::clamp(room - harmony, du.X(kScalesNarrowest), du.X(kScalesWidest));
  const int scalesRight = du.X(kScalesLeft) + scalesWidth;
  scales_->setGeometry(du.X(kScalesLeft), du.Y(kScalesTop), scalesWidth,
                       std::max(du.Y(20), height() - du.Y(kScalesTop + 4)));
  prepare_->setGeometry(scalesRight + du.X(2) - du.X(kPrepareWidth), du.Y(2), du.X(kPrepareWidth), du.Y(13));
  harmonyView_->setGeometry(scalesRight + du.X(kHarmonyGap), du.Y(4), harmony, du.Y(40));
}

}  // namespace velk

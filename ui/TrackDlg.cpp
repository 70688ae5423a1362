// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrackDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/MessageService.h"
#include "composition/CompositionModel.h"
#include "composition/TrackRecordMapping.h"
#include "transport/Player.h"
#include "ui/BrushTable.h"
#include "ui/ControlLearning.h"
#include "ui/ControlTips.h"
#include "ui/DialogUnits.h"
#include "ui/FocusKeys.h"
#include "ui/KeyScrollBar.h"
#include "ui/NoteLaneView.h"
#include "ui/ScrollActions.h"
#include "ui/TrackPanelHost.h"
#include "ui/ValueBox.h"
#include "composition/ApplySettings.h"
#include "composition/EditNames.h"
#include "composition/Names.h"
#include "composition/Weights.h"

namespace velk {
namespace {

// What a screen reader calls the sliders' bars (the names Undo uses too); their value boxes add
// " value".
QString SliderTitle(int k) { return QString::fromStdString(SliderName(k)); }

// The note lane joins the controls on the right and takes whatever width the list gives the
// panel beyond them, but never less than this many pixels (a bar and a half at a busy tempo), so
// that the window still fits a 1280 pixel screen.
constexpr int kMinLaneWidth = 64;
constexpr int kLaneMargin = 8;  // between the controls and the lane
constexpr int kPanelHeightUnits = 140;

// What the panel's track is called, on its label and before every control's name.
// The Auto box ends the top row, which the panel's minimum width must hold.
constexpr char kAutoText[] = "&Auto";
constexpr int kAutoX = 640;
constexpr int kAutoWidth = 31;

QString TrackTitle(int channel) { return QStringLiteral("Track %1").arg(channel); }

// Brush table slots of the slider bars and the track labels.
constexpr int kSlotVol = 1;
constexpr int kSlotWeightUnused = 2;
constexpr int kSlotH = 5;
constexpr int kSlotWeightInUse = 6;
constexpr int kSlotR = 7;
constexpr int kSlotDuration = 8;
constexpr int kSlotPitch = 9;
constexpr int kSlotVelocity = 10;
// Six label colours, by channel mod 6.
constexpr std::array<int, 6> kTrackLabelSlots = {11, 13, 15, 14, 16, 12};

// The seed box holds no more than the file keeps, so that a save never cuts a melody short.
constexpr int kMaxSeedChars = static_cast<int>(kMaxSeedTextLength);

int SliderBarSlot(int k, int weightsInUse) {
  switch (k) {
    case kSliderVol: return kSlotVol;
    case kSliderH: return kSlotH;
    case kSliderR: return kSlotR;
    case kSliderPC:
    case kSliderPR: return kSlotPitch;
    case kSliderDC:
    case kSliderDR: return kSlotDuration;
    case kSliderVC:
    case kSliderVR: return kSlotVelocity;
    default: return k - kSliderWeight0 < weightsInUse ? kSlotWeightInUse : kSlotWeightUnused;
  }
}

QString Text(std::string_view s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

void SetBrush(QWidget* widget, QPalette::ColorRole role, const QBrush& brush) {
  QPalette palette = widget->palette();
  palette.setBrush(role, brush);
  widget->setPalette(palette);
}

// Every bar command goes through the scroll rules: the actions while it moves, and the thumb's
// release as the final thumb position.
template <typename Handler>
void ConnectBar(QScrollBar* bar, QObject* context, Handler handle) {
  QObject::connect(bar, &QAbstractSlider::actionTriggered, context, [handle](int action) {
    if (const std::optional<ScrollCommand> command = CommandOf(action)) handle(*command);
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, context,
                   [handle] { handle(ScrollCommand::ThumbPosition); });
}

// The program and range bars keep the system's colours rather than the panel's background.
void KeepSystemWindowColour(QWidget* widget) {
  const QPalette system = QApplication::palette(widget);
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setBrush(group, QPalette::Window, system.brush(group, QPalette::Window));
  widget->setPalette(palette);
}

}  // namespace

// The panel's controls; the panel owns them as their Qt parent.
struct CTrackDlg::Controls {
  struct Option {
    TrackOption option;
    QCheckBox* box;
  };

  QCheckBox* mute = nullptr;
  QCheckBox* solo = nullptr;  // how the user listens, not part of the composition
  QCheckBox* barBound = nullptr;
  QCheckBox* seedLoop = nullptr;
  QCheckBox* rawFeedback = nullptr;
  QScrollBar* firstRange = nullptr;
  QScrollBar* secondRange = nullptr;
  QPlainTextEdit* seedBox = nullptr;
  QPushButton* prepare = nullptr;
  QPushButton* clear = nullptr;
  QPushButton* normalize = nullptr;
  QCheckBox* autoBox = nullptr;
  QScrollBar* programBar = nullptr;
  QPushButton* moveUp = nullptr;
  QPushButton* moveDown = nullptr;
  QPushButton* deleteTrack = nullptr;
  QPushButton* arm = nullptr;  // seed capture
  QLabel* trackLabel = nullptr;
  QLineEdit* programBox = nullptr;
  QLabel* lowNote = nullptr;
  QLabel* highNote = nullptr;
  QLabel* instrument = nullptr;
  NoteLaneView* lane = nullptr;
  std::array<Option, 5> options{};
  std::array<KeyScrollBar*, kSliderCount> sliderBars{};
  std::array<ValueBox*, kSliderCount> sliderValues{};
  std::array<QLabel*, kSliderCount> sliderLabels{};
  // Each control with what it is; its name adds the track's title before ("Track 3 Mute").
  std::vector<std::pair<QWidget*, QString>> named;
  int laneLeft = 0;
  int namedChannel = -1;  // the channel the names were last given for
};

CTrackDlg::CTrackDlg(TrackPanelHost& host, int track, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Controls>()), host_(host),
      state_(host.Model().State(track)) {
  setAutoFillBackground(true);
  // The panel's colour, and text that reads on it in every state (light or dark desktop); the
  // buttons, bars and boxes keep the desktop's own.
  {
    const QPalette on = host_.Brushes().PaletteOn(BrushTable::kTrackBackground, palette());
    QPalette panel = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText})
        panel.setBrush(group, role, on.brush(group, role));
    setPalette(panel);
  }
  CreateControls();
  CreateSliders();
  AddTips();
  SetTabOrder();
  GiveKeysToButtons(this);
  OfferToLearning();
  // A new panel sends nothing: its program reaches the device when it changes, or at Play.
  sentProgram_ = state_.settings.program;
  sentChannel_ = state_.settings.channel;
  ShowTrack();
  ui_->prepare->setEnabled(false);
  // Connected only now, so that filling the controls above reaches no handler.
  ConnectControls();
}

CTrackDlg::~CTrackDlg() = default;

namespace {
// The sliders' pixel layout hangs below the seed box (20 units high): its labels end 205 pixels
// under y0 = the seed box + 20. With small fonts that is below the template's 140 units, so the
// panel grows to keep every label readable.
int SliderBottom(int seedBoxHeight) { return seedBoxHeight + 20 + 205 + 4; }
}  // namespace

int CTrackDlg::PanelHeight(const QFont& font) {
  const DialogUnits du(font);
  return std::max(du.Y(kPanelHeightUnits), SliderBottom(du.Y(20)));
}

namespace {
// The sliders' left edge in pixels from the H slider on: twice the Delete Track button's width.
int SliderH(const DialogUnits& du) { return 2 * du.X(50) + 10; }
// The last weight slider's right edge.
int SlidersRight(const DialogUnits& du) { return SliderH(du) + 350 + 40 * (kWeightSliderCount - 1) + 40 - 1; }
}  // namespace

int CTrackDlg::MinimumWidth(const QFont& font) {
  const DialogUnits du(font);
  // The controls reach furthest right with the last weight slider or the Auto box at the end of
  // the top row, which is never narrower than its text.
  QCheckBox autoBox(QString::fromLatin1(kAutoText));
  autoBox.setFont(font);
  const int autoRight = du.X(kAutoX) + std::max(du.X(kAutoWidth), autoBox.sizeHint().width()) - 1;
  return std::max(SlidersRight(du) + 1, autoRight) + kLaneMargin + kMinLaneWidth + 4;
}

void CTrackDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ui_->lane->setGeometry(ui_->laneLeft, 3, std::max(0, width() - ui_->laneLeft - 4), height() - 6);
}

void CTrackDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- Creation ------------------------------------------------------------------------------

void CTrackDlg::CreateControls() {
  const DialogUnits du(font());
  Controls& c = *ui_;

  // Each control is named for a screen reader, by which tests find it too: what it is, after the
  // track's title (ShowNames).
  auto place = [&](QWidget* widget, const char* name, int x, int y, int width, int height) {
    if (name) c.named.emplace_back(widget, QString::fromLatin1(name));
    widget->setGeometry(du.Rect(x, y, width, height));
  };
  auto checkBox = [&](const char* id, const char* text, int x, int y, int width, int height) {
    auto* box = new QCheckBox(QString::fromLatin1(text), this);
    place(box, id, x, y, width, height);
    // Never narrower than its text: fonts here are wider than the ones the sizes were made for.
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    return box;
  };
  auto button = [&](const char* id, const char* text, int x, int y, int width, int height) {
    auto* push = new QPushButton(QString::fromLatin1(text), this);
    place(push, id, x, y, width, height);
    return push;
  };
  auto bar = [&](const char* id, const ScrollBarScale& scale, int x, int y, int width, int height) {
    auto* scroll = new KeyScrollBar(Qt::Horizontal, KeyScrollBar::Groove::Style, this);
    scroll->setRange(scale.minimum, scale.maximum);
    scroll->setSingleStep(scale.line);
    scroll->setPageStep(scale.page);
    KeepSystemWindowColour(scroll);
    place(scroll, id, x, y, width, height);
    return scroll;
  };
  auto label = [&](const char* id, const char* text, Qt::Alignment alignment, int x, int y, int width,
                   int height) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setAlignment(alignment);
    // A label's name is the text it shows ("Track 3", "C 7"); what it is goes in its description.
    place(l, nullptr, x, y, width, height);
    if (id) l->setAccessibleDescription(QString::fromLatin1(id));
    return l;
  };
  constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
  constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;

  // Mnemonics are unique within a panel and leave out the menus' F, E, M and H; with several
  // panels, Qt moves the focus from one track's control to the next on each press.
  c.mute = checkBox("Mute", "Mu&te", 45, 29, 32, 8);
  c.solo = checkBox("Solo", "S&olo", 45, 38, 32, 8);
  // Beside Mute and Solo, how the track is played rather than what it is.
  c.arm = button("Arm", "A&rm", 80, 30, 20, 16);
  c.arm->setCheckable(true);
  c.barBound = checkBox("Bar Bound", "&Bar Bound", 45, 48, 42, 10);
  c.seedLoop = checkBox("Seed Loop", "Seed &Loop", 45, 59, 45, 10);
  c.rawFeedback = checkBox("Raw Feedback", "Ra&w Feedback", 45, 70, 55, 10);
  c.firstRange = bar("First range", kRangeBar, 182, 7, 102, 8);
  c.secondRange = bar("Second range", kRangeBar, 182, 15, 102, 8);

  c.seedBox = new QPlainTextEdit(this);
  c.seedBox->setFrameShape(QFrame::NoFrame);
  // Tab moves on to the next control, as in any dialog; Enter starts a new line.
  c.seedBox->setTabChangesFocus(true);
  place(c.seedBox, "Seed", 322, 5, 165, 20);

  c.prepare = button("Prepare seed", "&Prepare", 488, 8, 50, 14);
  c.clear = button("Clear weights", "&Clear", 539, 8, 50, 14);
  c.normalize = button("Normalize weights", "&Normalize", 589, 8, 50, 14);
  c.autoBox = checkBox("Auto normalize", kAutoText, kAutoX, 10, kAutoWidth, 10);
  c.programBar = bar("Program", kProgramBar, 45, 17, 105, 8);
  c.moveUp = button("Move Up", "Move &Up", 44, 89, 50, 14);
  c.moveDown = button("Move Down", "Move &Down", 44, 103, 50, 14);
  c.deleteTrack = button("Delete Track", "Delete Trac&k", 44, 120, 50, 14);

  c.trackLabel = label("Track", "TRACK #", Qt::AlignCenter, 0, 0, 38, 25);
  c.trackLabel->setAutoFillBackground(true);
  QLabel* seedLabel = label(nullptr, "&Seed", kRight, 301, 10, 19, 8);
  seedLabel->setBuddy(c.seedBox);

  c.programBox = new QLineEdit(this);
  c.programBox->setAlignment(Qt::AlignCenter);
  // Three digits at most: a program number is 1 to 128.
  c.programBox->setMaxLength(3);
  place(c.programBox, "Program number", 135, 5, 16, 12);

  // Wide enough for the word in any font; the program box ends at 151.
  // G: R is Arm's.
  QLabel* rangeLabel = label(nullptr, "Ran&ge", kRight, 152, 10, 28, 8);
  rangeLabel->setBuddy(c.firstRange);
  c.lowNote = label("Lowest note", "", kLeft, 286, 15, 19, 8);
  c.highNote = label("Highest note", "", kLeft, 286, 8, 19, 8);
  // Fonts wider than the ones the sizes were made for would clip "Range" and run the longest note
  // name ("F# 10") into "Seed": the words get the room they need, and the range bars give it up.
  const QFontMetrics metrics = fontMetrics();
  const int seedWidth = metrics.horizontalAdvance(seedLabel->text()) + 2;
  const int noteWidth = metrics.horizontalAdvance(QStringLiteral("F# 10")) + 2;
  const int seedLeft = c.seedBox->x() - 2 - seedWidth;
  const int noteLeft = seedLeft - 4 - noteWidth;
  seedLabel->setGeometry(seedLeft, seedLabel->y(), seedWidth, seedLabel->height());
  for (QLabel* note : {c.lowNote, c.highNote}) note->setGeometry(noteLeft, note->y(), noteWidth, note->height());
  for (QScrollBar* range : {c.firstRange, c.secondRange})
    range->resize(std::min(range->width(), noteLeft - 2 - range->x()), range->height());
  const int rangeWidth = metrics.horizontalAdvance(rangeLabel->text()) + 2;
  rangeLabel->setGeometry(c.firstRange->x() - 3 - rangeWidth, rangeLabel->y(), rangeWidth,
                          rangeLabel->height());
  // What the track plays, as it sounds, beside the controls that shape it.
  c.lane = new NoteLaneView(this);
  c.lane->setObjectName(QStringLiteral("noteLane"));
  c.lane->setToolTip(QString::fromLatin1(tips::kLane));
  c.instrument = label("Instrument", "", Qt::AlignCenter, 45, 5, 90, 12);
  c.instrument->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  c.options = {{{TrackOption::Mute, c.mute},
                {TrackOption::BarBound, c.barBound},
                {TrackOption::SeedLoop, c.seedLoop},
                {TrackOption::RawFeedback, c.rawFeedback},
                {TrackOption::AutoNormalize, c.autoBox}}};
}

void CTrackDlg::CreateSliders() {
  Controls& c = *ui_;
  const DialogUnits du(font());
  // Laid out in pixels from the seed box's and the Delete Track button's sizes.
  const int y0 = c.seedBox->contentsRect().height() + 20;
  setFixedHeight(std::max(du.Y(kPanelHeightUnits), SliderBottom(c.seedBox->contentsRect().height())));
  const int xH = SliderH(du);
  std::array<int, kSliderCount> left{};
  left[kSliderVol] = 25;
  left[kSliderH] = xH;
  left[kSliderR] = xH + 40;
  for (int k = kSliderPC; k <= kSliderVR; ++k)
    left[static_cast<size_t>(k)] = xH + 95 + 40 * (k - kSliderPC);
  for (int j = 0; j < kWeightSliderCount; ++j)
    left[static_cast<size_t>(WeightSlider(j))] = xH + 350 + 40 * j;

  const QBrush& background = host_.Brushes()[BrushTable::kTrackBackground];
  for (int k = 0; k < kSliderCount; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int x = left[i];

    auto* value = new ValueBox(this);
    c.named.emplace_back(value, SliderTitle(k) + QStringLiteral(" value"));
    // At rest the boxes take the panel's colour, as labels do.
    SetBrush(value, QPalette::Base, background);
    value->setGeometry(x, y0, 38, 20);

    // In its kind's colour: the bar fills its groove from the palette.
    auto* scroll = new KeyScrollBar(Qt::Vertical, KeyScrollBar::Groove::Palette, this);
    c.named.emplace_back(scroll, SliderTitle(k));
    scroll->setRange(kSliderBar.minimum, kSliderBar.maximum);
    scroll->setSingleStep(kSliderBar.line);
    scroll->setPageStep(kSliderBar.page);
    scroll->setGeometry(x, y0 + 25, 40, 160);
    value->SetBar(scroll);
    scroll->SetTypeValue([value](const QString& first) { value->BeginTyping(first); });

    auto* name = new QLabel(Text(SliderLabel(k)), this);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    name->setGeometry(x, y0 + 185, 40, 20);

    c.sliderValues[i] = value;
    c.sliderBars[i] = scroll;
    c.sliderLabels[i] = name;
    const QString tip = k < kParameterSliderCount
                            ? QString::fromLatin1(tips::kSliders[k])
                            : tips::kWeightBefore + QString::number(k - kSliderWeight0) + tips::kWeightAfter;
    for (QWidget* w : std::initializer_list<QWidget*>{value, scroll, name}) w->setToolTip(tip);
  }
  // The program bar's value is typed into the program box.
  auto* programBar = static_cast<KeyScrollBar*>(c.programBar);
  programBar->SetTypeValue([this](const QString& first) {
    ui_->programBox->setFocus(Qt::OtherFocusReason);
    if (first.isEmpty()) {
      ui_->programBox->selectAll();
    } else {
      ui_->programBox->setText(first);
      ui_->programBox->setModified(true);
    }
  });
  // The lane right after the last slider or the last control, whichever reaches further, and as
  // wide as the list makes the panel, never narrower than kMinLaneWidth.
  int right = left[static_cast<size_t>(kSliderCount - 1)] + 40;
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != c.lane) right = std::max(right, w->geometry().right());
  c.laneLeft = right + kLaneMargin;
  setMinimumWidth(c.laneLeft + kMinLaneWidth + 4);
  resize(minimumWidth(), height());
  c.lane->setGeometry(c.laneLeft, 3, kMinLaneWidth, height() - 6);
}

void CTrackDlg::AddTips() {
  Controls& c = *ui_;
  const std::pair<QWidget*, const char*> tipped[] = {
      {c.seedBox, tips::kSeed},         {c.prepare, tips::kPrepare},
      {c.clear, tips::kClear},          {c.normalize, tips::kNormalize},
      {c.autoBox, tips::kAuto},         {c.mute, tips::kMute},         {c.solo, tips::kSolo},
      {c.arm, tips::kArm},
      {c.barBound, tips::kBarBound},    {c.seedLoop, tips::kSeedLoop},
      {c.rawFeedback, tips::kRawFeedback}, {c.programBar, tips::kProgram},
      {c.programBox, tips::kProgram},   {c.instrument, tips::kProgram},
      {c.firstRange, tips::kRange},     {c.secondRange, tips::kRange},
      {c.lowNote, tips::kRange},        {c.highNote, tips::kRange},
      {c.moveUp, tips::kMoveUp},        {c.moveDown, tips::kMoveDown},
      {c.deleteTrack, tips::kDeleteTrack},
  };
  for (const auto& [widget, tip] : tipped) widget->setToolTip(QString::fromLatin1(tip));
  // What a button or box does is its description; bars and boxes describe their value instead.
  for (QWidget* w : std::initializer_list<QWidget*>{c.seedBox, c.prepare, c.clear, c.normalize, c.autoBox,
                                                    c.mute, c.solo, c.arm, c.barBound, c.seedLoop, c.rawFeedback,
                                                    c.moveUp, c.moveDown, c.deleteTrack})
    w->setAccessibleDescription(w->toolTip());
  c.seedBox->setPlaceholderText(QString::fromLatin1(tips::kSeedPlaceholder));
}

void CTrackDlg::SetTabOrder() {
  Controls& c = *ui_;
  // Reading order: the top row from the instrument to Auto, then the columns below from left to
  // right: Vol, the options with the list commands under them, and the other sliders.
  std::vector<QWidget*> order = {c.programBar, c.programBox, c.firstRange, c.secondRange,
                                 c.seedBox,    c.prepare,    c.clear,      c.normalize,
                                 c.autoBox,    c.sliderBars[kSliderVol], c.mute, c.solo, c.arm, c.barBound,
                                 c.seedLoop,   c.rawFeedback, c.moveUp,    c.moveDown,
                                 c.deleteTrack};
  order.insert(order.end(), c.sliderBars.begin() + kSliderH, c.sliderBars.end());
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void CTrackDlg::OfferToLearning() {
  ControlLearning* learning = host_.Learning();
  if (!learning) return;
  Controls& c = *ui_;
  // Asked when the menu opens: the track's position then, none once it has gone.
  const auto target = [this](ControlTarget::Kind kind, int slider) {
    return [this, kind, slider]() -> std::optional<ControlTarget> {
      const int track = index();
      if (track < 0) return std::nullopt;
      ControlTarget t;
      t.kind = kind;
      t.track = track;
      t.slider = slider;
      return t;
    };
  };
  for (int k = 0; k < kSliderCount; ++k) {
    const size_t i = static_cast<size_t>(k);
    learning->Register(c.sliderBars[i], target(ControlTarget::Kind::kSlider, k));
    learning->Register(c.sliderValues[i], target(ControlTarget::Kind::kSlider, k));
  }
  learning->Register(c.mute, target(ControlTarget::Kind::kMute, -1));
  learning->Register(c.prepare, target(ControlTarget::Kind::kPrepareTrack, -1));
}

void CTrackDlg::ShowNames() {
  Controls& c = *ui_;
  if (c.namedChannel == state_.settings.channel) return;
  c.namedChannel = state_.settings.channel;
  const QString title = TrackTitle(state_.settings.channel);
  for (const auto& [widget, what] : c.named) widget->setAccessibleName(title + ' ' + what);
}

void CTrackDlg::ConnectControls() {
  Controls& c = *ui_;
  for (int k = 0; k < kSliderCount; ++k) {
    ConnectBar(c.sliderBars[static_cast<size_t>(k)], this,
               [this, k](ScrollCommand command) { OnSliderAction(k, command); });
  }
  ConnectBar(c.programBar, this, [this](ScrollCommand command) { OnProgramBarAction(command); });
  ConnectBar(c.firstRange, this,
             [this](ScrollCommand command) { OnRangeBarAction(RangeBar::First, command); });
  ConnectBar(c.secondRange, this,
             [this](ScrollCommand command) { OnRangeBarAction(RangeBar::Second, command); });

  // The program changes once the number is typed (Return or leaving the box), not at each digit:
  // typing "45" never plays program 4 on the way.
  connect(c.programBox, &QLineEdit::editingFinished, this, &CTrackDlg::OnProgramBoxEdited);
  for (int k = 0; k < kSliderCount; ++k) {
    c.sliderValues[static_cast<size_t>(k)]->SetTyped(
        [this, k](const QString& text) { OnSliderTyped(k, text); });
  }
  connect(c.seedBox, &QPlainTextEdit::textChanged, this, &CTrackDlg::OnSeedBoxChanged);
  connect(c.solo, &QCheckBox::clicked, this, [this](bool on) { model().SetSolo(index(), on); });
  for (const Controls::Option& option : c.options) {
    const TrackOption id = option.option;
    connect(option.box, &QCheckBox::clicked, this,
            [this, id](bool checked) { OnOptionClicked(id, checked); });
  }
  connect(c.prepare, &QPushButton::clicked, this, [this] { PrepareSeed(); });
  connect(c.clear, &QPushButton::clicked, this, [this] { ClearWeights(); });
  connect(c.normalize, &QPushButton::clicked, this, [this] { Normalize(std::nullopt); });
  connect(c.arm, &QPushButton::clicked, this, [this](bool on) {
    host_.ArmTrack(index(), on);
    ShowArmed();
  });
  connect(c.moveUp, &QPushButton::clicked, this, &CTrackDlg::OnMoveUp);
  connect(c.moveDown, &QPushButton::clicked, this, &CTrackDlg::OnMoveDown);
  connect(c.deleteTrack, &QPushButton::clicked, this, &CTrackDlg::OnDeleteTrack);
}

// --- Setters -------------------------------------------------------------------------------
// Each sends the edit to the composition model, which tells the list to show it again.

void CTrackDlg::SetChannel(int channel) { model().SetChannel(index(), channel); }
void CTrackDlg::SetProgram(int program) { model().SetProgram(index(), program); }
void CTrackDlg::SetRange(int first, int second) { model().SetRange(index(), first, second); }
void CTrackDlg::SetSliderPosition(int k, int position) { model().SetSlider(index(), k, position); }
void CTrackDlg::SetOption(TrackOption option, bool on) { model().SetOption(index(), option, on); }

std::string CTrackDlg::SetSeedText(const std::string& text) {
  model().EditSeedText(index(), text);
  return model().PrepareSeed(index());
}

std::string CTrackDlg::Load(const TrackSettings& s, const std::string& seedText) {
  return model().SetTrack(index(), RecordOf(s, seedText));
}

std::string CTrackDlg::SeedText() const { return model().seedText(index()); }

const TrackSettings& CTrackDlg::settings() const { return state_.settings; }

int CTrackDlg::index() const { return host_.Model().IndexOf(&state_); }

CompositionModel& CTrackDlg::model() const { return host_.Model(); }

// --- Operations ----------------------------------------------------------------------------

bool CTrackDlg::ApplySettings() { return state_.Apply(); }

bool CTrackDlg::PrepareSeed() {
  std::string message;
  if (!model().PrepareSeed(index(), &message)) {
    if (!message.empty()) ShowMessage(message, kCaption, MessageButtons::Ok, MessageIcon::None, this);
    return false;
  }
  host_.Player().Play(CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY, index());
  ui_->prepare->setEnabled(false);
  return true;
}

void CTrackDlg::Normalize(std::optional<int> held) { model().NormalizeWeights(index(), held); }

void CTrackDlg::ClearWeights() { model().ClearWeights(index()); }

NoteLaneView* CTrackDlg::laneView() const { return ui_->lane; }

void CTrackDlg::ShowArmed() {
  const bool armed = host_.ArmedTrack() >= 0 && host_.ArmedTrack() == index();
  if (ui_->arm->isChecked() == armed) return;
  const QSignalBlocker quiet(ui_->arm);
  ui_->arm->setChecked(armed);
}

void CTrackDlg::EnableTrackEditing(bool enable) {
  ui_->moveUp->setEnabled(enable);
  ui_->moveDown->setEnabled(enable);
  ui_->deleteTrack->setEnabled(enable);
}

// --- Handlers ------------------------------------------------------------------------------
// A scroll bar has already moved when its action arrives; the model applies the rule, and the
// bar is then put where the settings say, so that it never shows a position they don't hold.

void CTrackDlg::OnSliderAction(int k, ScrollCommand command) {
  QScrollBar* bar = ui_->sliderBars[static_cast<size_t>(k)];
  model().ScrollSlider(index(), k, command, bar->sliderPosition());
  ShowTrack();
}

void CTrackDlg::OnProgramBarAction(ScrollCommand command) {
  model().ScrollProgram(index(), command, ui_->programBar->sliderPosition());
  ShowTrack();
}

void CTrackDlg::OnRangeBarAction(RangeBar bar, ScrollCommand command) {
  QScrollBar* widget = bar == RangeBar::First ? ui_->firstRange : ui_->secondRange;
  model().ScrollRange(index(), bar, command, widget->sliderPosition());
  ShowTrack();
}

void CTrackDlg::OnProgramBoxEdited() {
  QLineEdit* box = ui_->programBox;
  const QString text = box->text().trimmed();
  // An emptied box asks for no program: the one in force stays, and shows again.
  const std::optional<int32_t> program =
      text.isEmpty() ? std::optional<int32_t>(state_.settings.program) : ProgramFromBox(text.toStdString());
  // Shown first, so that a message box taking the focus finds nothing left to finish.
  ShowProgramBoxText();
  if (!program) {
    // The box shows the program in force again, not the number it refused.
    ShowMessage(kInvalidInstrumentMessage, kCaption, MessageButtons::Ok, MessageIcon::None, this);
    return;
  }
  model().SetProgram(index(), *program);
}

void CTrackDlg::OnSliderTyped(int k, const QString& text) {
  // The bar's own rule takes the position, as a thumb released there: the value stays in range
  // and Auto normalises around a typed weight. Text that is no number changes nothing.
  if (const std::optional<int32_t> position = SliderPositionFromText(k, text.toStdString()))
    model().ScrollSlider(index(), k, ScrollCommand::ThumbPosition, *position);
  ShowTrack();
}

void CTrackDlg::OnSeedBoxChanged() {
  QPlainTextEdit* box = ui_->seedBox;
  const int excess = static_cast<int>(box->toPlainText().size()) - kMaxSeedChars;
  if (excess > 0) {
    // What the file cannot keep is not taken in the first place: the characters just typed or
    // pasted, which end at the cursor, are cut from their end, and the cursor stays after what
    // was taken.
    const QSignalBlocker quiet(box);
    QTextCursor cursor = box->textCursor();
    const int end = cursor.position();
    if (end >= excess) {
      cursor.setPosition(end - excess);
      cursor.setPosition(end, QTextCursor::KeepAnchor);
    } else {  // text set from outside, with the cursor before it: the end goes
      cursor.setPosition(kMaxSeedChars);
      cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    box->setTextCursor(cursor);
  }
  // Seed texts are single-byte characters in the file; Latin-1 gives every stored byte back.
  // Not parsed here: an enabled Prepare tells that the text may differ from the seed played.
  model().EditSeedText(index(), box->toPlainText().toLatin1().toStdString());
  ui_->prepare->setEnabled(true);
}

void CTrackDlg::OnOptionClicked(TrackOption option, bool checked) {
  if (option == TrackOption::AutoNormalize)
    model().SetAutoNormalize(index(), checked);
  else
    model().SetOption(index(), option, checked);
}

void CTrackDlg::OnMoveUp() {
  if (host_.Player().playing()) return;
  host_.MoveTrackUp(state_.settings.channel);
}

void CTrackDlg::OnMoveDown() {
  if (host_.Player().playing()) return;
  host_.MoveTrackDown(state_.settings.channel);
}

void CTrackDlg::OnDeleteTrack() {
  if (host_.Player().playing()) return;
  // The list destroys this panel once the click has been handled.
  host_.DeleteTrack(state_.settings.channel);
}

// --- Mirroring the model into the controls --------------------------------------------------

void CTrackDlg::ShowTrack() {
  const TrackSettings& s = state_.settings;
  Controls& c = *ui_;
  // The label keeps its two blanks, as it always showed; names use the title ("Track 7 Mute").
  c.trackLabel->setText(QStringLiteral("Track  %1").arg(s.channel));
  ShowNames();
  ColourTrackLabel();
  for (const Controls::Option& option : c.options) {
    const QSignalBlocker quiet(option.box);
    option.box->setChecked(s.*OptionFlag(option.option));
  }
  {
    const QSignalBlocker quiet(c.solo);
    c.solo->setChecked(state_.solo);
  }
  {
    // The bars limit what they show to their range; the labels tell "ERR" for what they can't.
    const QSignalBlocker quiet1(c.firstRange), quiet2(c.secondRange);
    c.firstRange->setValue(std::clamp(s.firstRange, kRangeBar.minimum, kRangeBar.maximum));
    c.secondRange->setValue(std::clamp(s.secondRange, kRangeBar.minimum, kRangeBar.maximum));
  }
  const PitchBounds range = PitchRange(s.firstRange, s.secondRange);
  c.highNote->setText(QString::fromStdString(NoteLabel(range.highPitch)));
  c.lowNote->setText(QString::fromStdString(NoteLabel(range.lowPitch)));
  for (int k = 0; k < kSliderCount; ++k) ShowSlider(k);
  ColourSliderBars();
  ShowProgram();
  // The box is left alone while the user types a number into it.
  if (!(c.programBox->hasFocus() && c.programBox->isModified())) ShowProgramBoxText();
  DescribeValues();
  ShowArmed();
  const QString seed = QString::fromLatin1(model().seedText(index()).c_str());
  if (c.seedBox->toPlainText() != seed) {
    const QSignalBlocker quiet(c.seedBox);
    c.seedBox->setPlainText(seed);
    // As when typed: the text may differ from the seed played.
    c.prepare->setEnabled(true);
  }
  // The synthesizer plays the track's instrument from the moment it changes.
  if (s.program != sentProgram_ || s.channel != sentChannel_) {
    sentProgram_ = s.program;
    sentChannel_ = s.channel;
    SendProgramChange();
  }
}

void CTrackDlg::ShowProgramBoxText() {
  const QSignalBlocker quiet(ui_->programBox);
  ui_->programBox->setText(QString::fromStdString(ProgramBoxText(state_.settings.program)));
}

void CTrackDlg::ShowSlider(int k) {
  const int32_t position = state_.settings.sliders[static_cast<size_t>(k)];
  QScrollBar* bar = ui_->sliderBars[static_cast<size_t>(k)];
  const QSignalBlocker quiet(bar);
  bar->setValue(ClampSliderPosition(position));
  ui_->sliderValues[static_cast<size_t>(k)]->ShowValue(Text(SliderText(k, position)));
}

void CTrackDlg::DescribeValues() {
  const TrackSettings& s = state_.settings;
  Controls& c = *ui_;
  // A bar's own value is its position, which counts downwards on the sliders: a screen reader is
  // told the value the box shows, with its unit.
  for (int k = 0; k < kSliderCount; ++k) {
    const int32_t position = s.sliders[static_cast<size_t>(k)];
    QString value = Text(SliderText(k, position));
    if (!SliderUnit(k).empty()) value += ' ' + Text(SliderUnit(k));
    for (QWidget* w : std::initializer_list<QWidget*>{c.sliderBars[static_cast<size_t>(k)],
                                                      c.sliderValues[static_cast<size_t>(k)]})
      w->setAccessibleDescription(value);
  }
  const QString instrument =
      QStringLiteral("%1, %2").arg(Text(ProgramBoxText(s.program)), Text(InstrumentName(s.program)));
  c.programBar->setAccessibleDescription(instrument);
  c.programBox->setAccessibleDescription(instrument);
  for (QScrollBar* bar : {c.firstRange, c.secondRange}) {
    const int32_t pitch = bar == c.firstRange ? s.firstRange : s.secondRange;
    bar->setAccessibleDescription(Text(NoteLabel(pitch)));
  }
}

void CTrackDlg::ShowProgram() {
  const QSignalBlocker quiet(ui_->programBar);
  ui_->programBar->setValue(state_.settings.program);
  ui_->instrument->setText(Text(InstrumentName(state_.settings.program)));
}

void CTrackDlg::SendProgramChange() {
  host_.Player().output().SendEvent(StatusOf(kProgramChange, std::clamp(state_.settings.channel, 0, 15)),
                                    std::clamp(state_.settings.program, 0, 127), 0);
}

void CTrackDlg::ColourTrackLabel() {
  QLabel* label = ui_->trackLabel;
  const size_t kind = static_cast<size_t>(state_.settings.channel) % kTrackLabelSlots.size();
  SetBrush(label, QPalette::Window, host_.Brushes()[kTrackLabelSlots[kind]]);
  SetBrush(label, QPalette::WindowText, QBrush(host_.Brushes().TextOn(kTrackLabelSlots[kind])));
}

void CTrackDlg::ColourSliderBars() {
  for (int k = 0; k < kSliderCount; ++k) {
    SetBrush(ui_->sliderBars[static_cast<size_t>(k)], QPalette::Window,
             host_.Brushes()[SliderBarSlot(k, state_.settings.weightsInUse)]);
  }
}

}  // namespace velk

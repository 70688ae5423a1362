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

#include "common/MessageService.h"
#include "transport/Player.h"
#include "ui/BrushTable.h"
#include "ui/ControlTips.h"
#include "ui/DialogUnits.h"
#include "ui/KeyScrollBar.h"
#include "ui/NoteLaneView.h"
#include "ui/ScrollActions.h"
#include "ui/TrackPanelHost.h"
#include "composition/ApplySettings.h"
#include "composition/Names.h"
#include "composition/Weights.h"

namespace velk {
namespace {

// Control ids, which are also the controls' object names.
constexpr int kSeedBoxId = 1001;
constexpr int kMoveDownId = 1002;
constexpr int kMoveUpId = 1003;
constexpr int kDeleteTrackId = 1004;
constexpr int kPrepareId = 1006;
constexpr int kTrackLabelId = 1008;
constexpr int kProgramBoxId = 1017;
constexpr int kProgramBarId = 1018;
constexpr int kClearId = 1023;
constexpr int kNormalizeId = 1024;
constexpr int kFirstRangeId = 1029;
constexpr int kSecondRangeId = 1030;
constexpr int kHighNoteId = 1032;
constexpr int kLowNoteId = 1033;
constexpr int kInstrumentId = 1034;
constexpr int kSliderBarId = 13357;    // + k
constexpr int kSliderValueId = 13457;  // + k

// The panel in dialog units; the note lane then joins the controls on the right.
constexpr int kPanelWidthUnits = 950;
// The note lane, in pixels: as wide as eight weight sliders.
constexpr int kLaneWidth = 320;
constexpr int kPanelHeightUnits = 140;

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
    int id;
    QCheckBox* box;
    bool TrackSettings::*flag;
  };

  QCheckBox* mute = nullptr;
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
  QLabel* trackLabel = nullptr;
  QLineEdit* programBox = nullptr;
  QLabel* lowNote = nullptr;
  QLabel* highNote = nullptr;
  QLabel* instrument = nullptr;
  NoteLaneView* lane = nullptr;
  std::array<Option, 5> options{};
  std::array<QScrollBar*, kSliderCount> sliderBars{};
  std::array<QLineEdit*, kSliderCount> sliderValues{};
  std::array<QLabel*, kSliderCount> sliderLabels{};
};

CTrackDlg::CTrackDlg(TrackPanelHost& host, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Controls>()), host_(host) {
  state_.generator.harmony = host_.Harmony();
  setAutoFillBackground(true);
  SetBrush(this, QPalette::Window, host_.Brushes()[BrushTable::kTrackBackground]);
  CreateControls();
  CreateSliders();
  AddTips();

  ClearWeights();
  SetWeightsInUse(0);
  for (int k = 0; k < kSliderCount; ++k) ShowSlider(k);
  for (const Controls::Option& option : ui_->options)
    option.box->setChecked(state_.settings.*option.flag);
  WriteOptions(state_.settings, state_.generator);
  ShowProgram();
  WriteProgramBox();
  SetRange(state_.settings.firstRange, state_.settings.secondRange);
  ColourTrackLabel();
  ui_->prepare->setEnabled(false);

  // Connected only now, so that filling the controls above reaches no handler.
  ConnectControls();
  initialised_ = true;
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

void CTrackDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- Creation ------------------------------------------------------------------------------

void CTrackDlg::CreateControls() {
  const DialogUnits du(font());
  setFixedSize(du.X(kPanelWidthUnits), du.Y(kPanelHeightUnits));
  Controls& c = *ui_;

  auto place = [&](QWidget* widget, int id, int x, int y, int width, int height) {
    if (id != 0) widget->setObjectName(QString::number(id));
    widget->setGeometry(du.Rect(x, y, width, height));
  };
  auto checkBox = [&](int id, const char* text, int x, int y, int width, int height) {
    auto* box = new QCheckBox(QString::fromLatin1(text), this);
    place(box, id, x, y, width, height);
    // Never narrower than its text: fonts here are wider than the ones the sizes were made for.
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    return box;
  };
  auto button = [&](int id, const char* text, int x, int y, int width, int height) {
    auto* push = new QPushButton(QString::fromLatin1(text), this);
    place(push, id, x, y, width, height);
    return push;
  };
  auto bar = [&](int id, const ScrollBarScale& scale, int x, int y, int width, int height) {
    auto* scroll = new KeyScrollBar(Qt::Horizontal, KeyScrollBar::Groove::Style, this);
    scroll->setRange(scale.minimum, scale.maximum);
    scroll->setSingleStep(scale.line);
    scroll->setPageStep(scale.page);
    KeepSystemWindowColour(scroll);
    place(scroll, id, x, y, width, height);
    return scroll;
  };
  auto label = [&](int id, const char* text, Qt::Alignment alignment, int x, int y, int width,
                   int height) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setAlignment(alignment);
    place(l, id, x, y, width, height);
    return l;
  };
  constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
  constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;

  // Created in the order the keyboard focus visits them.
  c.mute = checkBox(kMute, "Mute", 45, 32, 32, 8);
  c.barBound = checkBox(kBarBound, "Bar Bound", 45, 48, 42, 10);
  c.seedLoop = checkBox(kSeedLoop, "Seed Loop", 45, 59, 45, 10);
  c.rawFeedback = checkBox(kRawFeedback, "Raw Feedback", 45, 70, 55, 10);
  c.firstRange = bar(kFirstRangeId, kRangeBar, 182, 7, 102, 8);
  c.secondRange = bar(kSecondRangeId, kRangeBar, 182, 15, 102, 8);

  c.seedBox = new QPlainTextEdit(this);
  c.seedBox->setFrameShape(QFrame::NoFrame);
  // Tab moves on to the next control, as in any dialog; Enter starts a new line.
  c.seedBox->setTabChangesFocus(true);
  place(c.seedBox, kSeedBoxId, 322, 5, 165, 20);

  c.prepare = button(kPrepareId, "Prepare", 488, 8, 50, 14);
  c.clear = button(kClearId, "Clear", 539, 8, 50, 14);
  c.normalize = button(kNormalizeId, "Normalize", 589, 8, 50, 14);
  c.autoBox = checkBox(kAuto, "Auto", 640, 10, 31, 10);
  c.programBar = bar(kProgramBarId, kProgramBar, 45, 17, 105, 8);
  c.moveUp = button(kMoveUpId, "Move Up", 44, 89, 50, 14);
  c.moveDown = button(kMoveDownId, "Move Down", 44, 103, 50, 14);
  c.deleteTrack = button(kDeleteTrackId, "Delete Track", 44, 120, 50, 14);

  c.trackLabel = label(kTrackLabelId, "TRACK #", Qt::AlignCenter, 0, 0, 38, 25);
  c.trackLabel->setAutoFillBackground(true);
  QLabel* seedLabel = label(0, "Seed", kRight, 301, 10, 19, 8);

  c.programBox = new QLineEdit(this);
  c.programBox->setAlignment(Qt::AlignCenter);
  place(c.programBox, kProgramBoxId, 135, 5, 16, 12);

  // Wide enough for the word in any font; the program box ends at 151.
  QLabel* rangeLabel = label(0, "Range", kRight, 152, 10, 28, 8);
  c.lowNote = label(kLowNoteId, "", kLeft, 286, 15, 19, 8);
  c.highNote = label(kHighNoteId, "", kLeft, 286, 8, 19, 8);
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
  c.instrument = label(kInstrumentId, "", Qt::AlignCenter, 45, 5, 90, 12);
  c.instrument->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  c.options = {{{kMute, c.mute, &TrackSettings::mute},
                {kBarBound, c.barBound, &TrackSettings::barBound},
                {kSeedLoop, c.seedLoop, &TrackSettings::seedLoop},
                {kRawFeedback, c.rawFeedback, &TrackSettings::rawFeedback},
                {kAuto, c.autoBox, &TrackSettings::autoNormalize}}};
}

void CTrackDlg::CreateSliders() {
  Controls& c = *ui_;
  // Laid out in pixels from the seed box's and the Delete Track button's sizes.
  const int y0 = c.seedBox->contentsRect().height() + 20;
  if (height() < SliderBottom(c.seedBox->contentsRect().height()))
    setFixedHeight(SliderBottom(c.seedBox->contentsRect().height()));
  const int xH = 2 * c.deleteTrack->contentsRect().width() + 10;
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

    auto* value = new QLineEdit(this);
    value->setObjectName(QString::number(kSliderValueId + k));
    value->setReadOnly(true);
    // Read-only boxes take the panel's colour, as labels do.
    SetBrush(value, QPalette::Base, background);
    value->setGeometry(x, y0, 38, 20);

    // In its kind's colour: the bar fills its groove from the palette.
    auto* scroll = new KeyScrollBar(Qt::Vertical, KeyScrollBar::Groove::Palette, this);
    scroll->setObjectName(QString::number(kSliderBarId + k));
    scroll->setRange(kSliderBar.minimum, kSliderBar.maximum);
    scroll->setSingleStep(kSliderBar.line);
    scroll->setPageStep(kSliderBar.page);
    scroll->setGeometry(x, y0 + 25, 40, 160);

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
  // The lane right after the last slider or the last control, whichever reaches further, and the
  // panel ending with it: nothing between controls and lane, whatever the font.
  int right = left[static_cast<size_t>(kSliderCount - 1)] + 40;
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != c.lane) right = std::max(right, w->geometry().right());
  c.lane->setGeometry(right + 12, 3, kLaneWidth, height() - 6);
  setFixedWidth(c.lane->geometry().right() + 5);
}

void CTrackDlg::AddTips() {
  Controls& c = *ui_;
  const std::pair<QWidget*, const char*> tipped[] = {
      {c.seedBox, tips::kSeed},         {c.prepare, tips::kPrepare},
      {c.clear, tips::kClear},          {c.normalize, tips::kNormalize},
      {c.autoBox, tips::kAuto},         {c.mute, tips::kMute},
      {c.barBound, tips::kBarBound},    {c.seedLoop, tips::kSeedLoop},
      {c.rawFeedback, tips::kRawFeedback}, {c.programBar, tips::kProgram},
      {c.programBox, tips::kProgram},   {c.instrument, tips::kProgram},
      {c.firstRange, tips::kRange},     {c.secondRange, tips::kRange},
      {c.lowNote, tips::kRange},        {c.highNote, tips::kRange},
      {c.moveUp, tips::kMoveUp},        {c.moveDown, tips::kMoveDown},
      {c.deleteTrack, tips::kDeleteTrack},
  };
  for (const auto& [widget, tip] : tipped) widget->setToolTip(QString::fromLatin1(tip));
  c.seedBox->setPlaceholderText(QString::fromLatin1(tips::kSeedPlaceholder));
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

  connect(c.programBox, &QLineEdit::textChanged, this, &CTrackDlg::OnProgramBoxChanged);
  // Text that reads as a program without being its number ("x" reads as 1, "007" as 7) is shown
  // as the number once the user leaves the box, so box and instrument name agree.
  connect(c.programBox, &QLineEdit::editingFinished, this, &CTrackDlg::ShowProgramBoxText);
  connect(c.seedBox, &QPlainTextEdit::textChanged, this, &CTrackDlg::OnSeedBoxChanged);
  for (const Controls::Option& option : c.options) {
    const int id = option.id;
    connect(option.box, &QCheckBox::clicked, this,
            [this, id](bool checked) { OnOptionClicked(id, checked); });
  }
  connect(c.prepare, &QPushButton::clicked, this, [this] { PrepareSeed(); });
  connect(c.clear, &QPushButton::clicked, this, [this] {
    ClearWeights();
    host_.SetModified(true);
  });
  connect(c.normalize, &QPushButton::clicked, this, [this] {
    Normalize(std::nullopt);
    host_.SetModified(true);
  });
  connect(c.moveUp, &QPushButton::clicked, this, &CTrackDlg::OnMoveUp);
  connect(c.moveDown, &QPushButton::clicked, this, &CTrackDlg::OnMoveDown);
  connect(c.deleteTrack, &QPushButton::clicked, this, &CTrackDlg::OnDeleteTrack);
}

// --- Setters -------------------------------------------------------------------------------

void CTrackDlg::SetChannel(int channel) {
  const TracksLock hold = host_.LockTracks();
  // A channel beyond 15 would change the kind of every MIDI message built from it.
  state_.settings.channel = std::clamp(channel, 0, 15);
  ui_->trackLabel->setText(QStringLiteral("Track  %1").arg(state_.settings.channel));
  ColourTrackLabel();
}

void CTrackDlg::SetProgram(int program) {
  const TracksLock hold = host_.LockTracks();
  state_.settings.program = std::clamp(program, 0, 127);
  ShowProgram();
  SendProgramChange();
  WriteProgramBox();
}

void CTrackDlg::SetRange(int first, int second) {
  const TracksLock hold = host_.LockTracks();
  state_.settings.firstRange = first;
  state_.settings.secondRange = second;
  WritePitchRange(state_.settings, state_.generator);
  // The bars limit what they show to their range; the labels tell "ERR" for what they can't.
  ui_->firstRange->setValue(std::clamp(first, kRangeBar.minimum, kRangeBar.maximum));
  ui_->secondRange->setValue(std::clamp(second, kRangeBar.minimum, kRangeBar.maximum));
  const PitchBounds range = PitchRange(first, second);
  ui_->highNote->setText(QString::fromStdString(NoteLabel(range.highPitch)));
  ui_->lowNote->setText(QString::fromStdString(NoteLabel(range.lowPitch)));
}

void CTrackDlg::SetSliderPosition(int k, int position) {
  const TracksLock hold = host_.LockTracks();
  if (k < 0 || k >= kSliderCount) return;
  state_.settings.sliders[static_cast<size_t>(k)] = ClampSliderPosition(position);
  ShowSlider(k);
}

void CTrackDlg::SetOption(int id, bool state) {
  const TracksLock hold = host_.LockTracks();
  for (const Controls::Option& option : ui_->options) {
    if (option.id != id) continue;
    option.box->setChecked(state);
    state_.settings.*option.flag = state;
    WriteOptions(state_.settings, state_.generator);
  }
}

void CTrackDlg::SetSeedText(const std::string& text) {
  WriteSeedBox(Text(text));
  // Parsed apart: a text that does not parse is told in a message box, and the transport must
  // not wait for that.
  CNoteList parsed = state_.seed;
  const bool ok = parsed.ParseSeed(text);
  const TracksLock hold = host_.LockTracks();
  state_.seed = std::move(parsed);
  if (ok) SetWeightsInUse(state_.seed.count());
}

void CTrackDlg::Load(const TrackSettings& s, const std::string& seedText) {
  const TracksLock hold = host_.LockTracks();
  SetChannel(s.channel);
  SetProgram(s.program);
  SetOption(kMute, s.mute);
  SetOption(kAuto, s.autoNormalize);
  SetOption(kBarBound, s.barBound);
  SetOption(kSeedLoop, s.seedLoop);
  SetOption(kRawFeedback, s.rawFeedback);
  SetRange(s.firstRange, s.secondRange);
  for (int k = 0; k < kParameterSliderCount; ++k) SetSliderPosition(k, s.sliders[static_cast<size_t>(k)]);
  SetSeedText(seedText);
  for (int j = 0; j < kWeightSliderCount; ++j)
    SetSliderPosition(WeightSlider(j), s.sliders[static_cast<size_t>(WeightSlider(j))]);
  // While playing (an undo), the generator hears the restored sliders at once, as if moved.
  for (int k = kSliderH; k < kSliderCount; ++k)
    WriteSliderValue(k, state_.settings.sliders[static_cast<size_t>(k)], state_.generator);
}

std::string CTrackDlg::SeedText() const {
  // Seed texts are single-byte characters in the file; Latin-1 gives every stored byte back.
  return ui_->seedBox->toPlainText().toLatin1().toStdString();
}

// --- Operations ----------------------------------------------------------------------------

bool CTrackDlg::ApplySettings() { return state_.Apply(); }

bool CTrackDlg::PrepareSeed() {
  const QString text = ui_->seedBox->toPlainText().left(kMaxSeedChars);
  CNoteList parsed = state_.seed;
  const bool ok = parsed.ParseSeed(text.toLatin1().toStdString());
  {
    const TracksLock hold = host_.LockTracks();
    state_.seed = std::move(parsed);
    if (ok) SetWeightsInUse(state_.seed.count());
  }
  if (!ok) return false;
  host_.Player().Play(CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY,
                      host_.IndexOfChannel(state_.settings.channel));
  ui_->prepare->setEnabled(false);
  return true;
}

void CTrackDlg::Normalize(std::optional<int> held) {
  const TracksLock hold = host_.LockTracks();
  NormalizeWeights(state_.settings, held);
  ShowWeightSliders();
}

void CTrackDlg::ClearWeights() {
  const TracksLock hold = host_.LockTracks();
  velk::ClearWeights(state_.settings);
  ShowWeightSliders();
}

NoteLaneView* CTrackDlg::laneView() const { return ui_->lane; }

void CTrackDlg::EnableTrackEditing(bool enable) {
  ui_->moveUp->setEnabled(enable);
  ui_->moveDown->setEnabled(enable);
  ui_->deleteTrack->setEnabled(enable);
}

// --- Handlers ------------------------------------------------------------------------------
// A scroll bar has already moved when its action arrives; each handler puts it where the rule
// says, so that the bar never shows a position the settings don't hold.

void CTrackDlg::OnSliderAction(int k, ScrollCommand command) {
  const TracksLock hold = host_.LockTracks();
  QScrollBar* bar = ui_->sliderBars[static_cast<size_t>(k)];
  const ScrollStepResult r = ScrollSlider(state_.settings, k, command, bar->sliderPosition(), state_.generator);
  if (r.counted) host_.SetModified(true);
  // With Auto on, a weight's move has renormalised the others.
  if (IsWeightSlider(k))
    ShowWeightSliders();
  else
    ShowSlider(k);
}

void CTrackDlg::OnProgramBarAction(ScrollCommand command) {
  if (!initialised_) return;
  const TracksLock hold = host_.LockTracks();
  if (!ScrollProgramBar(state_.settings, command, ui_->programBar->sliderPosition()).counted) return;
  ShowProgram();
  SendProgramChange();
  // The box's own handler then sends the same program change once more and marks the
  // composition modified, just as when the number is typed.
  WriteProgramBox();
  host_.SetModified(true);
}

void CTrackDlg::OnRangeBarAction(RangeBar bar, ScrollCommand command) {
  const TracksLock hold = host_.LockTracks();
  QScrollBar* widget = bar == RangeBar::First ? ui_->firstRange : ui_->secondRange;
  if (ScrollRangeBar(state_.settings, bar, command, widget->sliderPosition(), state_.generator).counted)
    host_.SetModified(true);
  SetRange(state_.settings.firstRange, state_.settings.secondRange);
}

void CTrackDlg::OnProgramBoxChanged() {
  if (!initialised_) return;
  const std::optional<int32_t> program = ProgramFromBox(ui_->programBox->text().toStdString());
  if (!program) {
    ShowMessage(kInvalidInstrumentMessage, kCaption, MessageButtons::Ok, MessageIcon::None, this);
    // The box shows the program in force again, not the number it refused.
    ShowProgramBoxText();
    return;
  }
  const TracksLock hold = host_.LockTracks();
  state_.settings.program = *program;
  SendProgramChange();
  ShowProgram();
  host_.SetModified(true);
}

void CTrackDlg::OnSeedBoxChanged() {
  QPlainTextEdit* box = ui_->seedBox;
  if (box->toPlainText().size() > kMaxSeedChars) {
    // What the file cannot keep is not taken in the first place (typed or pasted).
    const QSignalBlocker quiet(box);
    box->setPlainText(box->toPlainText().left(kMaxSeedChars));
    box->moveCursor(QTextCursor::End);
  }
  // Not parsed here: an enabled Prepare tells that the text may differ from the seed played.
  ui_->prepare->setEnabled(true);
  host_.SetModified(true);
}

void CTrackDlg::OnOptionClicked(int id, bool checked) {
  const TracksLock hold = host_.LockTracks();
  if (id == kAuto) {
    SetAutoNormalize(state_.settings, checked);
    ShowWeightSliders();
  } else {
    for (const Controls::Option& option : ui_->options)
      if (option.id == id) state_.settings.*option.flag = checked;
    WriteOptions(state_.settings, state_.generator);
  }
  host_.SetModified(true);
}

void CTrackDlg::OnMoveUp() {
  if (host_.Player().playing()) return;
  host_.MoveTrackUp(state_.settings.channel);
  host_.SetModified(true);
}

void CTrackDlg::OnMoveDown() {
  if (host_.Player().playing()) return;
  host_.MoveTrackDown(state_.settings.channel);
  host_.SetModified(true);
}

void CTrackDlg::OnDeleteTrack() {
  if (host_.Player().playing()) return;
  // The list destroys this panel once the click has been handled; the host outlives it, and is
  // told of the edit once the track has gone, so that the undo history sees the change.
  TrackPanelHost& host = host_;
  host.DeleteTrack(state_.settings.channel);
  host.SetModified(true);
}

// --- Mirroring the settings ----------------------------------------------------------------

void CTrackDlg::ShowProgramBoxText() {
  const QSignalBlocker quiet(ui_->programBox);
  ui_->programBox->setText(QString::fromStdString(ProgramBoxText(state_.settings.program)));
}

void CTrackDlg::WriteProgramBox() {
  ShowProgramBoxText();
  // Writing the box counts as an edit even when its text stays the same: the loader relies on
  // SetProgram leaving the composition marked modified.
  OnProgramBoxChanged();
}

void CTrackDlg::WriteSeedBox(const QString& text) {
  {
    const QSignalBlocker quiet(ui_->seedBox);
    ui_->seedBox->setPlainText(text);
  }
  OnSeedBoxChanged();
}

void CTrackDlg::ShowSlider(int k) {
  const int32_t position = state_.settings.sliders[static_cast<size_t>(k)];
  ui_->sliderBars[static_cast<size_t>(k)]->setValue(ClampSliderPosition(position));
  ui_->sliderValues[static_cast<size_t>(k)]->setText(Text(SliderText(k, position)));
}

void CTrackDlg::ShowWeightSliders() {
  for (int j = 0; j < kWeightSliderCount; ++j) ShowSlider(WeightSlider(j));
}

void CTrackDlg::ShowProgram() {
  ui_->programBar->setValue(state_.settings.program);
  ui_->instrument->setText(Text(InstrumentName(state_.settings.program)));
}

void CTrackDlg::SendProgramChange() {
  host_.Player().output().SendEvent(StatusOf(kProgramChange, std::clamp(state_.settings.channel, 0, 15)),
                                    std::clamp(state_.settings.program, 0, 127), 0);
}

void CTrackDlg::SetWeightsInUse(int count) {
  state_.settings.weightsInUse = std::clamp(count, 0, kWeightSliderCount);
  ColourSliderBars();
}

void CTrackDlg::ColourTrackLabel() {
  QLabel* label = ui_->trackLabel;
  const size_t kind = static_cast<size_t>(state_.settings.channel) % kTrackLabelSlots.size();
  SetBrush(label, QPalette::Window, host_.Brushes()[kTrackLabelSlots[kind]]);
  SetBrush(label, QPalette::WindowText, QBrush(Qt::white));
}

void CTrackDlg::ColourSliderBars() {
  for (int k = 0; k < kSliderCount; ++k) {
    SetBrush(ui_->sliderBars[static_cast<size_t>(k)], QPalette::Window,
             host_.Brushes()[SliderBarSlot(k, state_.settings.weightsInUse)]);
  }
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrackListView.h"

#include <QScrollBar>

#include <algorithm>

#include "ui/BrushTable.h"
#include "ui/TrackDlg.h"

namespace velk {

CTrackListView::CTrackListView(CompositionModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), area_(new QWidget) {
  area_->setObjectName("trackArea");
  area_->resize(0, 0);
  setWidget(area_);
  setWidgetResizable(false);
  // Not a Tab stop of its own (it would show no mark): the focus goes from panel to panel, and
  // the list scrolls to show the control that has it.
  setFocusPolicy(Qt::NoFocus);
  model_.AddObserver(this);
}

CTrackListView::~CTrackListView() {
  model_.RemoveObserver(this);
  for (CTrackDlg* panel : panels_) delete panel;
}

void CTrackListView::Attach(TrackListLinks links) {
  links_ = std::move(links);
  const QColor background = Brushes().Color(BrushTable::kConsoleBackground);
  for (QWidget* w : {static_cast<QWidget*>(this), viewport(), area_}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
    w->setAutoFillBackground(true);
  }
  TracksChanged();
}

int CTrackListView::PanelHeightPx() const {
  return panels_.empty() ? 0 : panels_.front()->height();
}

bool CTrackListView::AddTrack() {
  if (model_.AddTrack() < 0) return false;
  ScrollToLastTrack();
  return true;
}

void CTrackListView::MoveTrackUp(int channel) { model_.MoveTrackUp(model_.IndexOfChannel(channel)); }

void CTrackListView::MoveTrackDown(int channel) {
  model_.MoveTrackDown(model_.IndexOfChannel(channel));
}

void CTrackListView::DeleteTrack(int channel) { model_.DeleteTrack(model_.IndexOfChannel(channel)); }

// Panels follow their tracks: a track that stays keeps its panel (and the keyboard focus in it),
// a new track gets a new panel, and the panel of a track that has gone goes once the event in
// hand has been handled (it may be its own Delete button's click).
void CTrackListView::TracksChanged() {
  if (!links_.player) return;  // not wired yet: Attach shows the tracks
  std::vector<CTrackDlg*> old = std::move(panels_);
  panels_.clear();
  for (int i = 0; i < model_.TrackCount(); ++i) {
    const auto same = std::find_if(old.begin(), old.end(),
                                   [&](CTrackDlg* p) { return p && &p->state() == &model_.State(i); });
    CTrackDlg* panel = nullptr;
    if (same != old.end()) {
      panel = *same;
      *same = nullptr;
    } else {
      panel = new CTrackDlg(*this, i, area_);
      panel->show();
    }
    panels_.push_back(panel);
  }
  for (CTrackDlg* gone : old) {
    if (!gone) continue;
    gone->hide();
    gone->deleteLater();
  }
  LayoutTracks();
  UpdateScrollSizes();
}

void CTrackListView::ArmTrack(int track, bool on) {
  if (links_.arm) links_.arm(track, on);
  ShowArmed();
}

void CTrackListView::ShowArmed() {
  for (CTrackDlg* panel : panels_) panel->ShowArmed();
}

void CTrackListView::TrackChanged(int i) {
  if (i >= 0 && i < count()) panel(i)->ShowTrack();
}

void CTrackListView::TrackEditingEnabled(bool enable) {
  for (CTrackDlg* panel : panels_) panel->EnableTrackEditing(enable);
  if (links_.enableAddTrack) links_.enableAddTrack(enable);
}

// Panels fill the view's width, so that their note lanes take what the controls leave; a view
// narrower than a panel's minimum scrolls sideways.
int CTrackListView::PanelWidthPx() const {
  return panels_.empty() ? 0 : std::max(panels_.front()->minimumWidth(), viewport()->width());
}

void CTrackListView::LayoutTracks() {
  const int h = PanelHeightPx();
  for (int i = 0; i < count(); ++i)
    panels_[static_cast<size_t>(i)]->setGeometry(0, i * h, PanelWidthPx(), h);
}

void CTrackListView::UpdateScrollSizes() {
  if (panels_.empty()) return;
  area_->resize(PanelWidthPx(), count() * PanelHeightPx());
}

void CTrackListView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  LayoutTracks();
  UpdateScrollSizes();
}

void CTrackListView::ScrollToLastTrack() {
  if (panels_.empty()) return;
  const int total = count() * PanelHeightPx();
  const int client = viewport()->height();
  if (total > client) verticalScrollBar()->setValue(total - client);
}

const BrushTable& CTrackListView::Brushes() const {
  static const BrushTable fallback;
  return links_.brushes ? *links_.brushes : fallback;
}

CPlayer& CTrackListView::Player() {
  // Panels exist only once the frame has wired the list, and only the frame makes them.
  Q_ASSERT(links_.player);
  return *links_.player;
}

}  // namespace velk

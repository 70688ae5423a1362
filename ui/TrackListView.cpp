// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrackListView.h"

#include <QScrollBar>

#include <algorithm>

#include "common/CompositionLimits.h"

#include "ui/BrushTable.h"
#include "ui/TrackDlg.h"

namespace velk {

CTrackListView::CTrackListView(QWidget* parent) : QScrollArea(parent), area_(new QWidget) {
  area_->setObjectName("trackArea");
  area_->resize(0, 0);
  setWidget(area_);
  setWidgetResizable(false);
}

CTrackListView::~CTrackListView() { RemoveAllTracks(); }

void CTrackListView::Attach(TrackListLinks links) {
  links_ = std::move(links);
  const QColor background = Brushes().Color(BrushTable::kConsoleBackground);
  for (QWidget* w : {static_cast<QWidget*>(this), viewport(), area_}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
    w->setAutoFillBackground(true);
  }
}

int CTrackListView::PanelHeightPx() const {
  return panels_.empty() ? 0 : panels_.front()->height();
}

bool CTrackListView::AddTrack() {
  if (count() >= kMaxTracks) return false;
  auto* panel = new CTrackDlg(*this, area_);
  const int h = panels_.empty() ? 0 : PanelHeightPx();
  panel->SetChannel(FirstFreeChannel());
  panel->move(0, count() * h);
  panel->show();
  panels_.push_back(panel);
  UpdateScrollSizes();
  ScrollToLastTrack();
  return true;
}

void CTrackListView::RemoveAllTracks() {
  for (CTrackDlg* panel : panels_) delete panel;
  panels_.clear();
}

void CTrackListView::MoveTrackUp(int channel) {
  const int i = IndexOfChannel(channel);
  if (count() < 2 || i <= 0) return;
  std::swap(panels_[static_cast<size_t>(i - 1)], panels_[static_cast<size_t>(i)]);
  LayoutTracks();
}

void CTrackListView::MoveTrackDown(int channel) {
  const int i = IndexOfChannel(channel);
  if (count() < 2 || i < 0 || i == count() - 1) return;
  std::swap(panels_[static_cast<size_t>(i)], panels_[static_cast<size_t>(i + 1)]);
  LayoutTracks();
}

void CTrackListView::DeleteTrack(int channel) {
  const int i = IndexOfChannel(channel);
  if (i < 0) return;
  CTrackDlg* panel = panels_[static_cast<size_t>(i)];
  panels_.erase(panels_.begin() + i);
  // The request may come from the panel's own button: it goes once that click has been handled.
  panel->hide();
  panel->deleteLater();
  LayoutTracks();
  if (!panels_.empty()) UpdateScrollSizes();
}

void CTrackListView::EnableTrackEditing(bool enable) {
  for (CTrackDlg* panel : panels_) panel->EnableTrackEditing(enable);
  if (links_.enableAddTrack) links_.enableAddTrack(enable);
}

int CTrackListView::FirstFreeChannel() const {
  for (int c = 0; c < 16; ++c)
    if (IndexOfChannel(c) < 0) return c;
  return 0;
}

void CTrackListView::LayoutTracks() {
  const int h = PanelHeightPx();
  for (int i = 0; i < count(); ++i) panels_[static_cast<size_t>(i)]->move(0, i * h);
}

void CTrackListView::UpdateScrollSizes() {
  if (panels_.empty()) return;
  area_->resize(panels_.front()->width(), count() * PanelHeightPx());
}

void CTrackListView::ScrollToLastTrack() {
  if (panels_.empty()) return;
  const int total = count() * PanelHeightPx();
  const int client = viewport()->height();
  if (total > client) verticalScrollBar()->setValue(total - client);
}

TrackState& CTrackListView::State(int i) { return panel(i)->state(); }
const TrackState& CTrackListView::State(int i) const { return panel(i)->state(); }

void CTrackListView::SetModified(bool modified) {
  if (links_.setModified) links_.setModified(modified);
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

const HarmonyTable* CTrackListView::Harmony() const { return links_.harmony; }

int CTrackListView::IndexOfChannel(int channel) const {
  for (int i = 0; i < count(); ++i)
    if (panels_[static_cast<size_t>(i)]->channel() == channel) return i;
  return -1;
}

}  // namespace velk

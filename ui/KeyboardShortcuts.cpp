// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KeyboardShortcuts.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velk {
namespace {

// A menu command as the user reads it: "File > Save As", without the mnemonics' "&" or a "...".
QString CommandName(const QString& menu, const QAction& action) {
  // For example, menu "File" and action "Save &As..." give "File > Save As". Only a trailing "..."
  // is dropped, and every "&" goes, so a doubled "&&" vanishes too.
  QString text = action.text();
  text.remove(QLatin1Char('&'));
  if (text.endsWith(QStringLiteral("..."))) text.chop(3);
  return menu + QStringLiteral(" > ") + text;
}

// A submenu adds no row of its own. Its name lengthens the path for its actions, so Open Recent's
// entries read "File > Open Recent > …". Separators and commands without keys have no shortcuts
// and add nothing.
void AddMenuRows(const QMenu& menu, const QString& path, std::vector<std::pair<QString, QString>>& rows) {
  for (const QAction* action : menu.actions()) {
    if (action->menu()) {
      AddMenuRows(*action->menu(), CommandName(path, *action), rows);
      continue;
    }
    QStringList keys;
    // Each binding is shown in the platform's own notation. Several are joined in order, as Redo's
    // two would read "Ctrl+Shift+Z, Ctrl+Y".
    for (const QKeySequence& key : action->shortcuts())
      keys << key.toString(QKeySequence::NativeText);
    if (!keys.isEmpty()) rows.emplace_back(CommandName(path, *action), keys.join(QStringLiteral(", ")));
  }
}

}  // namespace

// Rows follow the menu bar's order, then the fixed control keys. Top-level actions without a menu
// are skipped. A menu's name loses its "&" here but not a "...".
std::vector<std::pair<QString, QString>> ShortcutRows(const QMenuBar& menus) {
  std::vector<std::pair<QString, QString>> rows;
  for (const QAction* action : menus.actions()) {
    if (!action->menu()) continue;
    QString name = action->text();
    name.remove(QLatin1Char('&'));
    AddMenuRows(*action->menu(), name, rows);
  }
  // What the controls themselves take, as every dialog's controls do.
  const std::pair<const char*, const char*> controls[] = {
      {"Play or Stop (unless a button, a check box or a text box has the focus)", "Space"},
      {"Next or previous control", "Tab, Shift+Tab"},
      {"A control by its underlined letter", "Alt+letter"},
      {"Press the focused button or toggle the check box", "Space, Return"},
      {"Raise or lower the focused bar or slider by a step", "Up, Down (Right, Left)"},
      {"Raise or lower it by a page", "Page Up, Page Down"},
      {"Its highest or lowest value", "Home, End"},
      {"Type a slider's value", "a digit, Return or F2 on its slider (or double-click its box), then Return"},
      {"Type the tempo", "Tab to the tempo box, type, Return"},
      {"Leave a value box unchanged", "Escape"},
  };
  // These rows always come after the menu rows, in the order listed.
  for (const auto& [what, keys] : controls)
    rows.emplace_back(QString::fromLatin1(what), QString::fromLatin1(keys));
  return rows;
}

void ShowKeyboardShortcuts(QWidget* parent, const std::vector<std::pair<QString, QString>>& rows) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
  // Sized once from rows: an empty list gives a table with headers only. The dialog owns the table
  // and frees it when it goes out of scope.
  auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, &dialog);
  table->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
  table->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keys")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    table->setItem(r, 0, new QTableWidgetItem(rows[static_cast<size_t>(r)].first));
    table->setItem(r, 1, new QTableWidgetItem(rows[static_cast<size_t>(r)].second));
  }
  // Columns are fitted to their text before the last one stretches. The dialog's width below is
  // taken from that fitted header, plus 60 pixels for frame and scroll bar.
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // Close is the box's reject role, so it and Escape both end exec().
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(table);
  layout->addWidget(buttons);
  dialog.resize(table->horizontalHeader()->length() + 60, 480);
  dialog.exec();
}

}  // namespace velk

// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the console and the frame's brushes carry reads at 4.5:1 or better on its background,
// under a light desktop and a dark one, and the colours follow the desktop.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

#include <memory>

#include "common/MessageService.h"
#include "draw/ContrastColours.h"
#include "transport/Player.h"
#include "ui/BrushTable.h"
#include "ui/Console.h"
#include "ui/MainFrame.h"
#include "tests/ui/DesktopPalettes.h"
#include "tests/ui/NamedControls.h"

using namespace velk;

namespace {

struct Pair {
  QPalette::ColorRole text, background;
};

}  // namespace

class ContrastTest : public QObject {
  Q_OBJECT

  NullMidiOutput output_;
  MessageRecorder messages_;

  static void ExpectReadable(const QPalette& p, Pair pair, const QString& what) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
      const double ratio = ContrastRatio(p.color(group, pair.text), p.color(group, pair.background));
      QVERIFY2(ratio >= kMinTextContrast,
               qPrintable(QString("%1 (group %2): %3:1").arg(what).arg(int(group)).arg(ratio)));
    }
  }

 private slots:
  void contrastMeasures() {
    QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(ContrastRatio(Qt::red, Qt::red), 1.0);
    // Qt's disabled grey on white, as in disabled menu items.
    QVERIFY(qAbs(ContrastRatio(QColor(0xbe, 0xbe, 0xbe), Qt::white) - 1.86) < 0.01);
  }

  void everyTextReads_data() {
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<bool>("dark");
    QTest::addRow("light") << QApplication::style()->standardPalette() << false;
    QTest::addRow("dark") << DarkerDesktopPalette() << true;
  }
  void everyTextReads() {
    QFETCH(QPalette, desktop);
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(ReadableDisabledText(desktop));

    // Menus and dialogs: the application's own texts.
    const QPalette app = QApplication::palette();
    for (Pair pair : {Pair{QPalette::WindowText, QPalette::Window}, Pair{QPalette::ButtonText, QPalette::Button},
                      Pair{QPalette::Text, QPalette::Base}, Pair{QPalette::WindowText, QPalette::Base},
                      Pair{QPalette::Text, QPalette::Window}})
      ExpectReadable(app, pair, "application");

    // Every slot a text is drawn on: the console, the track panels and their labels.
    const BrushTable brushes;
    for (int slot = BrushTable::kFirstTrackLabel; slot < BrushTable::kSlots; ++slot) {
      const QPalette on = brushes.PaletteOn(slot, app);
      for (Pair pair : {Pair{QPalette::WindowText, QPalette::Window}, Pair{QPalette::ButtonText, QPalette::Button},
                        Pair{QPalette::Text, QPalette::Base}})
        ExpectReadable(on, pair, QString("slot %1").arg(slot));
      QCOMPARE(on.color(QPalette::Active, QPalette::WindowText), brushes.TextOn(slot));
      // The console's and the panels' backgrounds follow the desktop: dark on a dark one.
      if (slot >= BrushTable::kConsoleBackground) QCOMPARE(IsDark(on), dark);
    }
    if (!dark) QCOMPARE(brushes.Color(BrushTable::kConsoleBackground), QColor(98, 196, 157));

    // The console as the window shows it, with Prepare and Add Track disabled.
    CMainFrame frame(output_, QString());
    CConsole* console = frame.console();
    QCOMPARE(IsDark(console->palette()), dark);
    Named<QPushButton>(console, "Add Track")->setEnabled(false);
    QVERIFY(!Named<QPushButton>(console, "Prepare scales and chords")->isEnabled());
    for (QLabel* label : console->findChildren<QLabel*>())
      ExpectReadable(label->palette(), {QPalette::WindowText, QPalette::Window}, label->text());
    for (QGroupBox* group : console->findChildren<QGroupBox*>())
      ExpectReadable(group->palette(), {QPalette::WindowText, QPalette::Window}, group->title());
    for (QPushButton* button : console->findChildren<QPushButton*>())
      ExpectReadable(button->palette(), {QPalette::ButtonText, QPalette::Button}, button->text());
    ExpectReadable(Named<QLineEdit>(console, "Tempo value")->palette(), {QPalette::Text, QPalette::Base},
                   "tempo value");
    QApplication::setPalette(before);
  }
};

QTEST_MAIN(ContrastTest)
#include "contrast_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The console from the keyboard and at a laptop's width: its buttons, the tempo typed and moved
// by keys, the Tab order, mnemonics, the names a screen reader says, the scales box when full or
// long, Prepare after Undo, and how narrow it folds.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <QtTest>

#include <memory>

#include "common/MessageService.h"
#include "transport/Player.h"
#include "ui/Console.h"
#include "ui/MainFrame.h"
#include "ui/TrackListView.h"
#include "tests/ui/NamedControls.h"
#include "tests/ui/TestFrame.h"

using namespace velk;

// Each test slot builds its own frame through Frame(), and init and cleanup give every slot a
// fresh MessageRecorder, so messages raised by one test never carry into the next.
class ConsoleTest : public QObject {
  Q_OBJECT

  NullMidiOutput output_;
  // Held by pointer so that init can make one and cleanup can drop it around each test slot.
  std::unique_ptr<MessageRecorder> messages_;

  // A shown, active frame on the null output, with no pause between Plays and with Open and Save
  // As choosers that cancel.
  std::unique_ptr<CMainFrame> Frame() { return TestFrame(output_); }
  // Controls are found by accessible name, so these helpers also check the names a screen reader
  // says; a renamed control makes them return nullptr and the test crash on first use.
  static QLineEdit* TempoBox(CMainFrame& f) { return Named<QLineEdit>(f.console(), "Tempo value"); }
  static QScrollBar* TempoBar(CMainFrame& f) { return Named<QScrollBar>(f.console(), "Tempo bar"); }
  static QPushButton* Button(CMainFrame& f, const char* name) {
    return Named<QPushButton>(f.console(), name);
  }
  static QPlainTextEdit* Scales(CMainFrame& f) {
    return Named<QPlainTextEdit>(f.console(), "Scales and chords");
  }

 private slots:
  void init() { messages_ = std::make_unique<MessageRecorder>(); }
  void cleanup() { messages_.reset(); }

  // Each button gets one Space and one Return press, and each press must emit clicked exactly
  // once; StrongFocus means the button takes focus from Tab and from clicks alike.
  void buttonsAnswerSpaceAndReturn() {
    auto f = Frame();
    Scales(*f)->setPlainText("&C C*16 F*16");  // lights Prepare
    for (const char* name : {"Add Track", "Prepare scales and chords", "Play", "Stop"}) {
      for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QPushButton* button = Button(*f, name);
        QVERIFY2(button->isEnabled(), name);
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        button->setFocus();
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(button, key);
        QVERIFY2(clicked.count() == 1, name);
        // Prepare goes out once clicked, so appending a chord lights it again before the Return
        // press that follows.
        if (std::string(name) == "Prepare scales and chords")
          Scales(*f)->setPlainText(Scales(*f)->toPlainText() + " G*8");
        // Stopping after each Play leaves the player stopped for the next press, whether it is the
        // second Play or Stop.
        if (std::string(name) == "Play") f->console()->player().Stop();
      }
    }
    QCOMPARE(f->trackList()->count(), 3);  // two Add Track clicks
  }

  void tabFollowsReadingOrderAndMnemonicsReachTheirControls() {
    auto f = Frame();
    Scales(*f)->setPlainText("&C C*16");  // Prepare lit: a stop
    Button(*f, "Add Track")->setFocus();
    QStringList order;
    // Seven Tab presses walk the seven stops, recording each focused widget's name before moving
    // on, so the list starts with Add Track.
    for (int i = 0; i < 7; ++i) {
      order << QApplication::focusWidget()->accessibleName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"Add Track", "Play", "Stop", "Tempo value", "Tempo bar",
                                 "Prepare scales and chords", "Scales and chords"}));
    // Alt+C must land in the scales box and Alt+T on either tempo control; the button texts are
    // sorted before comparing because findChildren order is not layout order.
    QTest::keyClick(f.get(), Qt::Key_C, Qt::AltModifier);
    QVERIFY(Scales(*f)->hasFocus());
    QTest::keyClick(f.get(), Qt::Key_T, Qt::AltModifier);
    QVERIFY(TempoBox(*f)->hasFocus() || TempoBar(*f)->hasFocus());
    QStringList mnemonics;
    for (QPushButton* b : f->console()->findChildren<QPushButton*>()) mnemonics << b->text();
    mnemonics.sort();
    QCOMPARE(mnemonics, (QStringList{"&Add Track", "&Play", "&Stop", "P&repare"}));
  }

  void everyControlHasANameAndADescription() {
    auto f = Frame();
    // Every stop of the Tab order, and the harmony view.
    QWidget* w = Button(*f, "Add Track");
    QStringList named;
    // The walk starts at Add Track and follows the focus chain until the widget after the scales
    // box, counting only widgets that take Tab focus.
    do {
      if (w->focusPolicy() & Qt::TabFocus) {
        named << w->accessibleName();
        QVERIFY2(!w->accessibleDescription().isEmpty(), qPrintable(w->accessibleName()));
      }
      w = w->nextInFocusChain();
    } while (w != Scales(*f)->nextInFocusChain());
    QCOMPARE(named.size(), 7);
    QVERIFY(!named.contains(QString()));
    QVERIFY(!Named<QWidget>(f->console(), "Harmony")->accessibleDescription().isEmpty());
    // The speed and tempo pairs in these tests fit speed = 15000 / tempo, rounded: speed 100 gives
    // tempo 150, and 166 gives 90.
    f->console()->SetTempoFromSpeed(100);
    QVERIFY(TempoBar(*f)->accessibleDescription().contains("150"));
    QVERIFY(TempoBox(*f)->accessibleDescription().contains("150"));
  }

  void upRaisesTheTempo() {
    auto f = Frame();
    f->console()->SetTempoFromSpeed(166);  // 90
    QScrollBar* bar = TempoBar(*f);
    bar->setFocus();
    struct Key {
      Qt::Key key;
      int tempo;
    };
    // Up, Down, Right and Left step the tempo by 1 and PageUp and PageDown by 10; the bar's value
    // must equal the shown tempo, so the bar counts in tempo, not speed.
    for (const Key& k : {Key{Qt::Key_Up, 91}, Key{Qt::Key_Down, 90}, Key{Qt::Key_PageUp, 100},
                         Key{Qt::Key_PageDown, 90}, Key{Qt::Key_Right, 91}, Key{Qt::Key_Left, 90}}) {
      QTest::keyClick(bar, k.key);
      QCOMPARE(TempoBox(*f)->text().toInt(), k.tempo);
      QCOMPARE(bar->value(), k.tempo);
    }
  }

  void typingTheTempo() {
    auto f = Frame();
    QLineEdit* box = TempoBox(*f);
    // The box is read-only until it has focus and turns read-only again when focus leaves it.
    QVERIFY(box->isReadOnly());
    box->setFocus();
    QVERIFY(!box->isReadOnly());
    struct Typed {
      const char* text;
      int shown;
      int speed;
    };
    // Return commits; the box then shows the tempo in force.
    for (const Typed& t : {Typed{"160", 160, 94}, Typed{"400", 395, 38}, Typed{"999", 395, 38},
                           Typed{"5", 20, 750}, Typed{"120", 120, 125}, Typed{"", 120, 125}}) {
      box->selectAll();
      QTest::keyClicks(box, t.text);
      QTest::keyClick(box, Qt::Key_Return);
      QCOMPARE(box->text(), QString::number(t.shown));
      QCOMPARE(f->console()->player().speed(), t.speed);
    }
    QVERIFY(f->modified());
    // Letters are refused as typed.
    box->selectAll();
    // The box's input rule drops the letter and keeps the digit.
    QTest::keyClicks(box, "x7");
    QCOMPARE(box->text(), QString("7"));
    // Escape restores the tempo in force; leaving commits.
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(box->text(), QString("120"));
    box->selectAll();
    QTest::keyClicks(box, "90");
    // Moving focus to the bar commits the typed 90, giving speed 166 as in upRaisesTheTempo.
    TempoBar(*f)->setFocus();
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->text(), QString("90"));
    QCOMPARE(f->console()->player().speed(), 166);
  }

  void fullScalesBoxRefusesWhatIsTypedAtTheCursor() {
    auto f = Frame();
    QPlainTextEdit* scales = Scales(*f);
    // 500 plus 523 makes 1023 characters, which the box must already hold in full; typing in the
    // middle of it must change nothing and leave the cursor where it was.
    const QString full = QString(500, 'A') + QString(523, 'B');
    scales->setPlainText(full);
    QCOMPARE(scales->toPlainText().size(), 1023);
    QTextCursor cursor = scales->textCursor();
    cursor.setPosition(500);
    scales->setTextCursor(cursor);
    scales->setFocus();
    QTest::keyClicks(scales, "xy");
    QCOMPARE(scales->toPlainText(), full);
    QCOMPARE(scales->textCursor().position(), 500);
  }

  void longScalesTextCanBeScrolledTo() {
    auto f = Frame();
    QPlainTextEdit* scales = Scales(*f);
    // Sixty lines are more than the box shows, so its scroll bar must appear; processEvents lets
    // the layout run before the checks.
    scales->setPlainText(QString("&C C*16\n").repeated(60));
    QApplication::processEvents();
    QVERIFY(scales->verticalScrollBar()->maximum() > 0);
    QVERIFY(scales->verticalScrollBar()->isVisible());
    // The box ends inside the console, so that its end can be scrolled into sight.
    QVERIFY(scales->geometry().bottom() <= f->console()->height());
  }

  void prepareGoesOutWhenUndoRestoresThePreparedText() {
    auto f = Frame();
    QPlainTextEdit* scales = Scales(*f);
    QPushButton* prepare = Button(*f, "Prepare scales and chords");
    scales->setPlainText("&C C*16 F*16");
    QVERIFY(prepare->isEnabled());
    prepare->click();
    QVERIFY(!prepare->isEnabled());
    // The tempo step puts another edit before the typing, so the single OnUndo must take back only
    // the typed " G", and Prepare must go out because the text equals what was prepared.
    TempoBar(*f)->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // an edit between
    scales->setFocus();
    QTest::keyClicks(scales, " G");
    QVERIFY(prepare->isEnabled());
    f->OnUndo();
    QCOMPARE(scales->toPlainText(), QString("&C C*16 F*16"));
    QVERIFY(!prepare->isEnabled());
  }

  // A 1280-pixel screen at 1x, and 1920 at 1.5x (1280 logical pixels, or a font half as large
  // again where the desktop scales fonts instead), leave room for the window's frame.
  void foldsToALaptopsWidth() {
    // Both fonts must fit, with 40 pixels left for the window frame; the 1.5x font stands for
    // desktops that scale fonts instead of pixels.
    auto f = Frame();
    CConsole* console = f->console();
    QFont large = console->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    QVERIFY2(CConsole::MinimumWidth(console->font()) <= 1280 - 40,
             qPrintable(QString::number(CConsole::MinimumWidth(console->font()))));
    QVERIFY(CConsole::MinimumWidth(large) <= 1920 - 40);
    QCOMPARE(console->minimumWidth(), CConsole::MinimumWidth(console->font()));
    // At the smallest width the console allows, at the laptop width and at a wide one, the harmony
    // view, scales box and Prepare must lie inside the console with nonzero width, and the harmony
    // view must neither overlap the scales box nor stand left of Prepare.
    for (int width : {console->minimumWidth(), 1280 - 40, 2000}) {
      console->resize(width, console->height());
      QWidget* harmony = Named<QWidget>(console, "Harmony");
      QPlainTextEdit* scales = Scales(*f);
      QPushButton* prepare = Button(*f, "Prepare scales and chords");
      for (QWidget* w : {harmony, static_cast<QWidget*>(scales), static_cast<QWidget*>(prepare)}) {
        QVERIFY2(console->rect().contains(w->geometry()), qPrintable(QString::number(width)));
        QVERIFY(w->width() > 0);
      }
      QVERIFY(!harmony->geometry().intersects(scales->geometry()));
      QVERIFY(prepare->geometry().right() <= harmony->geometry().left());
    }
  }
};

// QTEST_MAIN creates the application and runs each private slot in turn, with init before it and
// cleanup after it.
QTEST_MAIN(ConsoleTest)
#include "console_test.moc"

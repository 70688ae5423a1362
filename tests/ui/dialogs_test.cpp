// SPDX-License-Identifier: GPL-3.0-or-later
// The device dialog, the about box and the user guide.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "common/MessageService.h"
#include "transport/Player.h"
#include "ui/AboutDlg.h"
#include "ui/FileDialogs.h"
#include "ui/Art.h"
#include "ui/MIDIDevDlg.h"
#include "ui/UserGuide.h"
#include "tests/ui/NamedControls.h"

using namespace velk;

class DialogsTest : public QObject {
  Q_OBJECT

  NullMidiOutput output_;
  const std::vector<std::string> devices_{"Built-in synthesizer (FluidSynth)",
                                          "Midi Through:Midi Through Port-0", "", "VELK output"};

  // Runs the dialog as the menu would, choosing a row (or none) and pressing OK or Cancel.
  void Choose(CPlayer& player, const std::vector<std::string>& names, int row, bool ok,
              int* shownRow = nullptr) {
    CMIDIDevDlg dialog(player, names);
    auto* list = Named<QListWidget>(&dialog, "MIDI devices");
    QVERIFY(list);
    if (shownRow) *shownRow = list->currentRow();
    if (row >= 0)
      list->setCurrentRow(row);
    else
      list->clearSelection();
    QTest::mouseClick(Named<QPushButton>(&dialog, ok ? "OK" : "Cancel"), Qt::LeftButton);
  }

 private slots:
  void deviceDialogChoosesForTheNextPlay() {
    CPlayer player(output_);
    int shown = -1;
    Choose(player, devices_, 2, true, &shown);
    QCOMPARE(shown, 0);  // the built-in synthesizer, device -1, at first
    QCOMPARE(player.device(), 1);
    Choose(player, devices_, 0, false, &shown);
    QCOMPARE(shown, 2);  // selected again on reopening
    QCOMPARE(player.device(), 1);  // Cancel keeps it
    Choose(player, devices_, -1, true);
    QCOMPARE(player.device(), 1);  // OK with nothing selected keeps it too
    Choose(player, {devices_[0]}, 0, true);
    QCOMPARE(player.device(), -1);
  }

  void deviceDialogListsEveryDeviceInOrder() {
    CPlayer player(output_);
    CMIDIDevDlg dialog(player, devices_);
    QCOMPARE(dialog.windowTitle(), QString("Select MIDI Device"));
    auto* list = Named<QListWidget>(&dialog, "MIDI devices");
    QVERIFY(list);
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->item(1)->text(), QString("Midi Through:Midi Through Port-0"));
    QVERIFY(!list->item(2)->text().isEmpty());  // a nameless device keeps its place
    QCOMPARE(list->item(3)->text(), QString("VELK output"));
  }

  void aboutBoxShowsTextsAndPaintsItsLogo() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString("About VELK"));
    QCOMPARE(Described<QLabel>(&about, "Description")->text(), QString(kDescription));
    QCOMPARE(Described<QLabel>(&about, "Version")->text(), QString("v.") + VELK_VERSION);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    LoadArt();
    const QImage logo(":/art/logo.png");
    QCOMPARE(logo.size(), QSize(173, 40));
    // Every fully opaque logo pixel appears at (67, 18) onward, also after being covered.
    for (int pass = 0; pass < 2; ++pass) {
      const QImage shown = about.grab().toImage();
      int checked = 0;
      for (int y = 0; y < logo.height(); y += 3)
        for (int x = 0; x < logo.width(); x += 3)
          if (qAlpha(logo.pixel(x, y)) == 255) {
            QCOMPARE(QColor(shown.pixel(67 + x, 18 + y)).rgb(), QColor(logo.pixel(x, y)).rgb());
            ++checked;
          }
      QVERIFY(checked > 20);
      about.hide();
      about.show();
    }
  }

  void userGuideMessagesByError() {
    QCOMPARE(std::string(UserGuideMessage(ENOENT)), std::string("Can't find the VELK doc file."));
    QCOMPARE(std::string(UserGuideMessage(EACCES)), std::string("Can't read the VELK doc file."));
    QCOMPARE(std::string(UserGuideMessage(ENOTDIR)),
             std::string("For some reason I can't open the VELK doc file."));
  }

  // Beside the program's install prefix first, whatever the prefix; the current folder last.
  void userGuideCandidatesFollowTheProgram() {
    const std::string here = QDir::current().absoluteFilePath("zuzivuz/index.html").toStdString();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin", "/usr"},
        {"/usr/local/bin/", "/usr/local"},
        {"/home/ann/My Music/velk 0.1/bin", "/home/ann/My Music/velk 0.1"},
    };
    for (const auto& [programDir, prefix] : cases)
      QCOMPARE(UserGuideCandidates(programDir),
               (std::vector<std::string>{prefix + "/share/velk/zuzivuz/index.html",
                                         prefix + "/share/doc/velk/zuzivuz/index.html", here}));
  }

  void userGuideOpensTheFirstReadableCopyOrSaysWhereItLooked() {
    QTemporaryDir dir;
    const QString home = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir().mkpath("prefix/bin"));
    const std::vector<std::string> tried =
        UserGuideCandidates(dir.filePath("prefix/bin").toStdString());
    const std::string& shared = tried[0];
    const std::string& doc = tried[1];
    const std::string& current = tried[2];
    auto put = [](const std::string& path) {
      QVERIFY(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
      std::ofstream(path) << "<html></html>";
    };
    MessageRecorder messages;
    QUrl opened;
    auto open = [&](const QUrl& url) {
      opened = url;
      return false;  // no viewer: still no message from us
    };

    OpenUserGuide(tried, open);  // nowhere: every path tried is named
    { std::ofstream("zuzivuz"); }  // a file where the folder belongs names just that path
    OpenUserGuide(tried, open);
    const std::vector<std::string> expected = {
        "Can't find the VELK doc file.\n" + shared + "\n" + doc + "\n" + current,
        "For some reason I can't open the VELK doc file.\n" + current};
    QCOMPARE(messages.texts(), expected);
    QCOMPARE(messages.messages()[0].caption, std::string("VELK doc"));
    QVERIFY(opened.isEmpty());

    QVERIFY(QFile::remove("zuzivuz"));
    put(current);
    OpenUserGuide(tried, open);
    QCOMPARE(opened.toLocalFile().toStdString(), current);
    put(doc);
    OpenUserGuide(tried, open);  // an installed copy comes before the current folder's
    QCOMPARE(opened.toLocalFile().toStdString(), doc);
    // A share/velk copy that cannot be opened does not hide the next one.
    QVERIFY(QDir().mkpath("prefix/share/velk"));
    { std::ofstream("prefix/share/velk/zuzivuz"); }
    OpenUserGuide(tried, open);
    QCOMPARE(opened.toLocalFile().toStdString(), doc);
    QVERIFY(QFile::remove("prefix/share/velk/zuzivuz"));
    put(shared);
    OpenUserGuide(tried, open);
    QCOMPARE(opened.toLocalFile().toStdString(), shared);
    QCOMPARE(messages.messages().size(), 2u);
    QDir::setCurrent(home);
  }

  // Open and Save As start where the composition is, else where the user was last, else in the
  // music folder; folders that have gone are passed over.
  void fileDialogsStartWhereTheMusicIs() {
    QTemporaryDir dir;
    const QString song = dir.filePath("song.vel"), last = dir.filePath("last");
    QVERIFY(QDir().mkdir(last));
    QCOMPARE(StartFolder(song, last, "/music"), dir.path());
    QCOMPARE(StartFolder(QString(), last, "/music"), last);
    QCOMPARE(StartFolder(QString(), dir.filePath("gone"), "/music"), QString("/music"));
    QCOMPARE(StartFolder(dir.filePath("gone/song.vel"), QString(), "/music"), QString("/music"));

    // Installed: <prefix>/bin/velk finds <prefix>/share/velk/examples.
    QVERIFY(QDir().mkpath(dir.filePath("prefix/bin")));
    QVERIFY(QDir().mkpath(dir.filePath("prefix/share/velk/examples")));
    QCOMPARE(ExamplesFolder(dir.filePath("prefix/bin")), dir.filePath("prefix/share/velk/examples"));
  }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"

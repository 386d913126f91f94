// The debug log kept for a support request: saved to a file on the user's
// word, by its context menu or Ctrl+Shift+L while it is shown, after a
// header naming the program, the moment and the port, each line with its
// clock time and its time since the port was opened.
#include "SimulatorProcess.h"
#include "Version.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;

namespace {

constexpr int kTimeoutMs = 10000;

// The lines of a saved log's header, the empty line after it included.
constexpr qsizetype kHeaderLines = 5;

// A saved line: its clock time, its seconds since the port was opened, and
// the line itself; no clock time and -1 s when it carries none.
struct SavedLine {
    QTime clock;
    double sinceOpened = -1.0;
    QString text;
};

SavedLine timeOf(const QString& saved) {
    static const QRegularExpression timed(
        QStringLiteral("^(\\d{2}:\\d{2}:\\d{2}\\.\\d{3})  \\+(\\d+\\.\\d{3}) s  (.*)$"));
    const QRegularExpressionMatch match = timed.match(saved);
    if (!match.hasMatch())
        return {{}, -1.0, saved};
    return {QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz")),
            match.captured(2).toDouble(), match.captured(3)};
}

QStringList textsOf(const QStringList& saved) {
    QStringList texts;
    for (const QString& line : saved)
        texts << timeOf(line).text;
    return texts;
}

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

QFileDialog* logDialog(const TfmMain& fm) {
    for (auto* dialog : fm.findChildren<QFileDialog*>(QStringLiteral("dlgLogFile")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

class SaveLogTest : public QObject {
    Q_OBJECT
  private slots:
    void savedLinesCarryTheirTimeSinceThePortWasOpened();
    void savedLogTellsWhatWasSentAndReceived();
    void shortcutWorksOnlyWhileTheLogIsShown();
    void contextMenuOffersSavingTheLog();
};

void SaveLogTest::savedLinesCarryTheirTimeSinceThePortWasOpened() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WindowFixture w;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Waiting for time to pass, not asserting on it: a line added a second
    // after start carries at least that second.
    QTRY_VERIFY_WITH_TIMEOUT(sinceStart.elapsed() >= 1000, kTimeoutMs);
    const QTime clockBefore = QTime::currentTime();
    w.fm.Memo1->appendLines({QStringLiteral("before any port")});
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    w.fm.Memo1->markPortOpened();
    w.fm.Memo1->appendLines({QStringLiteral("after the open"), QStringLiteral("and another")});
    const double mostSinceOpen = double(sinceOpen.elapsed()) / 1000.0;
    const QTime clockAfter = QTime::currentTime();

    const QString path = dir.filePath(QStringLiteral("kt9config.log"));
    QVERIFY(w.fm.Memo1->saveLog(path));
    const QStringList all = linesOf(path);
    QVERIFY2(all.size() > kHeaderLines, qPrintable(all.join(u'\n')));
    const QStringList saved = all.mid(kHeaderLines);
    // The view's first caption, then the three lines, and the file ends with a newline.
    QCOMPARE(saved.size(), 5);
    QCOMPARE(saved[0], "Memo1");
    QCOMPARE(saved[4], QString());
    const SavedLine before = timeOf(saved[1]);
    QCOMPARE(before.text, "before any port");
    QVERIFY2(before.sinceOpened >= 1.0, qPrintable(saved[1]));
    for (int line : {1, 2, 3}) {
        const SavedLine after = timeOf(saved[line]);
        if (line > 1)
            QVERIFY2(after.sinceOpened >= 0.0 && after.sinceOpened <= mostSinceOpen,
                     qPrintable(saved[line]));
        // The clock time it was added, to the millisecond (a log saved
        // across midnight aside).
        QVERIFY2(after.clock.isValid() && after.clock >= clockBefore.addMSecs(-1) &&
                     after.clock <= clockAfter.addMSecs(1),
                 qPrintable(saved[line]));
    }
    QCOMPARE(timeOf(saved[3]).text, "and another");
    // The view itself reads as before; it says where the log went.
    QCOMPARE(w.debugLines().mid(1, 3),
             (QStringList{"before any port", "after the open", "and another"}));
    QCOMPARE(w.debugLines().constLast(), "Log saved to " + path);
}

// Against the simulated router: the header names the program, the moment and
// the port; every command the window sends is a line marked "> ", every
// message received one marked "< " with its length and tag position.
void SaveLogTest::savedLogTellsWhatWasSentAndReceived() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimulatorProcess router;
    QVERIFY(router.start());
    WindowFixture w;
    QVERIFY(w.connectTo(router.device()));
    w.fm.Timer1Timer();
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
    w.fm.cbCom1RTS->click();
    w.fm.btnSave->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), QStringLiteral("Configuration updated"), kTimeoutMs);
    w.fm.btnDefaults->click();
    QVERIFY(router.waitForCommand(QStringLiteral("KT9DEFAULTS;")));
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.cbCom1RTS->isChecked(), false, kTimeoutMs);
    QSignalSpy arrivals(&w.serial(), &kt9::SerialLink::dataAvailable);
    w.fm.cbPollRadio->setChecked(true);
    w.fm.Timer1Timer();
    QVERIFY(router.waitForCommand(QStringLiteral("FA;")));
    // The poll's answer is thrown away unread while the poll is on.
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.count() > 0 && w.fm.RxLine().isEmpty(), kTimeoutMs);
    w.fm.cbPollRadio->setChecked(false);

    const QDateTime savedAfter = QDateTime::currentDateTime();
    const QString open = dir.filePath(QStringLiteral("open.log"));
    QVERIFY(w.fm.Memo1->saveLog(open));
    const QDateTime savedBefore = QDateTime::currentDateTime();
    const QStringList header = linesOf(open).mid(0, kHeaderLines);
    QCOMPARE(header[0], QStringLiteral("KT-9 Configuration %1 debug log").arg(kt9::kVersion));
    const QRegularExpression moment(
        QStringLiteral("^Saved (\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}) "
                       "UTC([+-]\\d{2}):(\\d{2}) \\((.+)\\)$"));
    const QRegularExpressionMatch match = moment.match(header[1]);
    QVERIFY2(match.hasMatch(), qPrintable(header[1]));
    const QDateTime saved =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY2(saved >= savedAfter.addMSecs(-1) && saved <= savedBefore.addMSecs(1),
             qPrintable(header[1]));
    const int offsetMinutes =
        match.captured(2).toInt() * 60 +
        (match.captured(2).startsWith(u'-') ? -1 : 1) * match.captured(3).toInt();
    QCOMPARE(offsetMinutes * 60, savedAfter.offsetFromUtc());
    QCOMPARE(header[2], QStringLiteral("Port: %1 at 9600 baud").arg(router.device()));
    QVERIFY(header[3].startsWith(QLatin1String("Each line: clock time")));
    QCOMPARE(header[4], QString());

    w.fm.btnRestart->click();
    QVERIFY(router.waitForCommand(QStringLiteral("KT9RESET;")));
    const QString released = dir.filePath(QStringLiteral("released.log"));
    QVERIFY(w.fm.Memo1->saveLog(released));
    const QStringList lines = linesOf(released);
    QCOMPARE(lines[2], QStringLiteral("Port: no port open"));
    QStringList exchanged;
    for (const QString& text : textsOf(lines.mid(kHeaderLines)))
        if (text.startsWith(QLatin1String("> ")) || text.startsWith(QLatin1String("< ")))
            exchanged << text;
    const QString record = QStringLiteral("\\x01\\x02\\x0f\\x00\\x00\\x00");
    const QString defaults = QStringLiteral("\\x01\\x00\\x0f\\x00\\x00\\x00");
    QCOMPARE(exchanged,
             (QStringList{"> KT9GET;", "< Length: 15  Pos: 1  KT9CONFIG" + defaults,
                          "> KT9CMD" + record + ";", "< Length: 15  Pos: 0  KT9UPDATE" + record,
                          "> KT9DEFAULTS;", "< Length: 15  Pos: 0  KT9UPDATE" + defaults, "> FA;",
                          "> KT9RESET;"}));

    // Opened again: the router back from its restart announces its firmware,
    // and the header names the port again.
    QVERIFY(w.clickPort(router.device()));
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.StatusPanel->text(), QStringLiteral("Firmware: 1.07"),
                              kTimeoutMs);
    const QString again = dir.filePath(QStringLiteral("again.log"));
    QVERIFY(w.fm.Memo1->saveLog(again));
    QCOMPARE(linesOf(again).at(2), QStringLiteral("Port: %1 at 9600 baud").arg(router.device()));
    QVERIFY(textsOf(linesOf(again)).contains(QStringLiteral("< Length: 10  Pos: 0  KT9VER1.07")));
    // docs/debug-log-example.txt is this log (scripts/debug-log-example.sh).
    if (const QString keep = qEnvironmentVariable("KT9_KEEP_DEBUG_LOG"); !keep.isEmpty()) {
        QFile::remove(keep);
        QVERIFY(QFile::copy(again, keep));
    }
}

void SaveLogTest::shortcutWorksOnlyWhileTheLogIsShown() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WindowFixture w;
    w.fm.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.fm));
    QAction* save = w.fm.Memo1->saveLogAction();
    QSignalSpy triggered(save, &QAction::triggered);
    const QKeySequence keys(QStringLiteral("Ctrl+Shift+L"));

    w.fm.CommListBox->setFocus();
    QTest::keySequence(&w.fm, keys);
    QCOMPARE(triggered.count(), 0);
    QVERIFY(!logDialog(w.fm));

    w.fm.CommListBoxKeyPress(QChar(4)); // Ctrl+D shows the log
    QTest::keySequence(QApplication::focusWidget(), keys);
    QCOMPARE(triggered.count(), 1);
    QFileDialog* dialog = logDialog(w.fm);
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString path = dir.filePath(QStringLiteral("support.log"));
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // as its Open or Save button does
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), kTimeoutMs);
    QCOMPARE(linesOf(path).at(kHeaderLines), "Memo1");
}

void SaveLogTest::contextMenuOffersSavingTheLog() {
    WindowFixture w;
    w.fm.CommListBoxKeyPress(QChar(4));
    w.fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.fm));
    const QPoint at = w.fm.Memo1->viewport()->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w.fm.Memo1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.fm.Memo1->viewport(), &click);
    QMenu* menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (menu = w.fm.Memo1->findChild<QMenu*>(QStringLiteral("mnuDebugLog"))) && menu->isVisible(),
        kTimeoutMs);
    QVERIFY(menu->actions().contains(w.fm.Memo1->saveLogAction()));
    QCOMPARE(w.fm.Memo1->saveLogAction()->text(), "Save log…");
    // The standard entries stay: copying a line is still the quick way.
    QVERIFY(menu->actions().size() > 2);
    menu->close();
}

QTEST_MAIN(SaveLogTest)
#include "tst_savelog.moc"

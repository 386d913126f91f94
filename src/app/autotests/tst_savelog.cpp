// The debug log kept for a support request: saved to a file on the user's
// word, by its context menu or Ctrl+Shift+L while it is shown, each line
// with its time since the port was opened.
#include "WindowFixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using kt9::test::WindowFixture;

namespace {

constexpr int kTimeoutMs = 10000;

// The seconds a saved line carries, and the line without them; -1 when it
// carries none.
std::pair<double, QString> timeOf(const QString& saved) {
    static const QRegularExpression timed(QStringLiteral("^\\+(\\d+\\.\\d{3}) s  (.*)$"));
    const QRegularExpressionMatch match = timed.match(saved);
    if (!match.hasMatch())
        return {-1.0, saved};
    return {match.captured(1).toDouble(), match.captured(2)};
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
    w.fm.Memo1->appendLines({QStringLiteral("before any port")});
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    w.fm.Memo1->markPortOpened();
    w.fm.Memo1->appendLines({QStringLiteral("after the open"), QStringLiteral("and another")});
    const double mostSinceOpen = double(sinceOpen.elapsed()) / 1000.0;

    const QString path = dir.filePath(QStringLiteral("kt9config.log"));
    QVERIFY(w.fm.Memo1->saveLog(path));
    const QStringList saved = linesOf(path);
    // The view's first caption, then the three lines, and the file ends with a newline.
    QCOMPARE(saved.size(), 5);
    QCOMPARE(saved[0], "Memo1");
    QCOMPARE(saved[4], QString());
    const auto [before, beforeText] = timeOf(saved[1]);
    QCOMPARE(beforeText, "before any port");
    QVERIFY2(before >= 1.0, qPrintable(saved[1]));
    for (int line : {2, 3}) {
        const auto [after, afterText] = timeOf(saved[line]);
        QVERIFY2(after >= 0.0 && after <= mostSinceOpen, qPrintable(saved[line]));
        Q_UNUSED(afterText);
    }
    QCOMPARE(timeOf(saved[3]).second, "and another");
    // The view itself reads as before; it says where the log went.
    QCOMPARE(w.debugLines().mid(1, 3),
             (QStringList{"before any port", "after the open", "and another"}));
    QCOMPARE(w.debugLines().constLast(), "Log saved to " + path);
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
    QCOMPARE(linesOf(path).constFirst(), "Memo1");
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

// The debug log under a stream of messages: what it holds after a burst
// through a real pseudo-terminal is exactly what adding each message's line
// on its own, in order, gives, including when the burst passes the log's
// line bound, whether the view is shown or hidden, and after a hidden view
// is shown. The shown view takes a stream's lines in one batch a second:
// a stream of reads reaches it whole and in order, with the window hidden and
// shown again, or the view opened, in the middle of the stream.
#include "PseudoTerminal.h"
#include "Reply.h"
#include "RouterSession.h"
#include "WindowFixture.h"

#include <QTest>
#include <QTextBlock>

using kt9::test::PseudoTerminal;
using kt9::test::WindowFixture;

class DebugLogTest : public QObject {
    Q_OBJECT
  private slots:
    void burstKeepsEveryLineInOrder_data();
    void burstKeepsEveryLineInOrder();
    void streamOfReadsKeepsEveryLineInOrder_data();
    void streamOfReadsKeepsEveryLineInOrder();
};

void DebugLogTest::burstKeepsEveryLineInOrder_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<QByteArray>("burst");

    QByteArray mixed;
    for (int i = 0; i < 40; ++i) {
        mixed +=
            QByteArray("KT9CONFIG\x02", 10) + char(i % 16) + QByteArray("\x0a\x09\x01\x00;", 5);
        mixed += "KT9VER" + QByteArray::number(i) + ';';
        mixed += "unknown " + QByteArray::number(i) + ';';
    }
    // Empty messages: a read may hold more lines than the log keeps.
    const QByteArray overflowing = QByteArray(3000, ';') + mixed;
    for (const bool shown : {true, false}) {
        const char* view = shown ? "shown" : "hidden";
        QTest::addRow("%s: short burst into an empty log", view) << shown << 0 << mixed;
        QTest::addRow("%s: burst that pushes the oldest lines out", view) << shown << 1980 << mixed;
        QTest::addRow("%s: more messages than the log keeps", view) << shown << 1500 << overflowing;
    }
}

void DebugLogTest::burstKeepsEveryLineInOrder() {
    QFETCH(bool, shown);
    QFETCH(int, linesBefore);
    QFETCH(QByteArray, burst);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    WindowFixture w;
    if (shown) {
        w.fm.CommListBoxKeyPress(QChar(4)); // Ctrl+D
        w.fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.fm));
    }
    QVERIFY(w.connectTo(pty.slavePath()));

    // What adding one line per message gives.
    QPlainTextEdit expected;
    expected.setMaximumBlockCount(w.fm.Memo1->maximumBlockCount());
    expected.setPlainText(w.fm.Memo1->toPlainText());
    QStringList earlier;
    for (int line = 0; line < linesBefore; ++line)
        earlier << QStringLiteral("earlier line %1").arg(line);
    w.fm.Memo1->appendLines(earlier);
    for (const QString& text : earlier)
        expected.appendPlainText(text);
    for (const QByteArray& message : burst.chopped(1).split(';'))
        expected.appendPlainText(kt9::kReceivedMark +
                                 kt9::debugLine(message, kt9::readReply(message)));
    const QStringList expectedLines = expected.toPlainText().split(QLatin1Char('\n'));

    QVERIFY(pty.send(burst));
    QTRY_COMPARE_WITH_TIMEOUT(w.debugLines().constLast(), expectedLines.constLast(), 10000);
    QCOMPARE(w.debugLines(), expectedLines);

    // Shown now or later, the view itself holds the same lines.
    if (!shown) {
        QVERIFY(w.fm.Memo1->pendingLineCount() > 0);
        w.fm.CommListBoxKeyPress(QChar(4));
        w.fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.fm));
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.Memo1->pendingLineCount(), 0, 10000);
    QCOMPARE(w.fm.Memo1->toPlainText(), expected.toPlainText());
    QCOMPARE(w.fm.Memo1->blockCount(), expected.blockCount());
}

namespace {
// What happens halfway through the stream.
enum class Midway { Nothing, WindowHiddenAndShownAgain, ViewOpened };
} // namespace
Q_DECLARE_METATYPE(Midway)

void DebugLogTest::streamOfReadsKeepsEveryLineInOrder_data() {
    QTest::addColumn<Midway>("midway");
    QTest::newRow("view shown throughout") << Midway::Nothing;
    QTest::newRow("window hidden and shown again") << Midway::WindowHiddenAndShownAgain;
    QTest::newRow("view opened midway") << Midway::ViewOpened;
}

void DebugLogTest::streamOfReadsKeepsEveryLineInOrder() {
    QFETCH(Midway, midway);
    constexpr int kReads = 30;
    constexpr int kMessagesPerRead = 7;

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    WindowFixture w;
    if (midway != Midway::ViewOpened)
        w.fm.CommListBoxKeyPress(QChar(4)); // Ctrl+D
    w.fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.fm));
    QVERIFY(w.connectTo(pty.slavePath()));

    QStringList expected = w.debugLines();
    for (int read = 0; read < kReads; ++read) {
        if (read == kReads / 3 && midway == Midway::WindowHiddenAndShownAgain)
            w.fm.hide();
        if (read == 2 * kReads / 3 && midway == Midway::WindowHiddenAndShownAgain)
            w.fm.show();
        if (read == kReads / 2 && midway == Midway::ViewOpened)
            w.fm.CommListBoxKeyPress(QChar(4));
        QByteArray burst;
        for (int i = 0; i < kMessagesPerRead; ++i) {
            const QByteArray message = "KT9VER" + QByteArray::number(read * 100 + i);
            burst += message + ';';
            expected << kt9::kReceivedMark + kt9::debugLine(message, kt9::readReply(message));
        }
        QVERIFY(pty.send(burst));
        // One read at a time: the next goes out once this one is in the log.
        QTRY_COMPARE_WITH_TIMEOUT(w.debugLines().constLast(), expected.constLast(), 10000);
    }
    QCOMPARE(w.debugLines(), expected);
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.Memo1->pendingLineCount(), 0, 10000);
    QCOMPARE(w.fm.Memo1->toPlainText().split(QLatin1Char('\n')), expected);
}

QTEST_MAIN(DebugLogTest)
#include "tst_debuglog.moc"

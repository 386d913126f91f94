// The debug view under a stream of messages: what it holds after a burst
// through a real pseudo-terminal is exactly what adding each message's line
// on its own, in order, gives, including when the burst passes the view's
// line bound.
#include "PseudoTerminal.h"
#include "Reply.h"
#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

using kt9::test::PseudoTerminal;
using kt9::test::WindowFixture;

class DebugLogTest : public QObject {
    Q_OBJECT
  private slots:
    void burstKeepsEveryLineInOrder_data();
    void burstKeepsEveryLineInOrder();
};

void DebugLogTest::burstKeepsEveryLineInOrder_data() {
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<QByteArray>("burst");

    QByteArray mixed;
    for (int i = 0; i < 40; ++i) {
        mixed +=
            QByteArray("KT9CONFIG\x02", 10) + char(i % 16) + QByteArray("\x0a\x09\x01\x00;", 5);
        mixed += "KT9VER" + QByteArray::number(i) + ';';
        mixed += "unknown " + QByteArray::number(i) + ';';
    }
    QTest::newRow("short burst into an empty view") << 0 << mixed;
    QTest::newRow("burst that pushes the oldest lines out") << 1980 << mixed;
    // Empty messages: a read may hold more lines than the view keeps.
    QTest::newRow("more messages than the view keeps") << 1500 << QByteArray(3000, ';') + mixed;
}

void DebugLogTest::burstKeepsEveryLineInOrder() {
    QFETCH(int, linesBefore);
    QFETCH(QByteArray, burst);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    WindowFixture w;
    QVERIFY(w.connectTo(pty.slavePath()));

    // What adding one line per message gives.
    QPlainTextEdit expected;
    expected.setMaximumBlockCount(w.fm.Memo1->maximumBlockCount());
    expected.setPlainText(w.fm.Memo1->toPlainText());
    for (int line = 0; line < linesBefore; ++line) {
        const QString text = QStringLiteral("earlier line %1").arg(line);
        w.fm.Memo1->appendPlainText(text);
        expected.appendPlainText(text);
    }
    for (const QByteArray& message : burst.chopped(1).split(';'))
        expected.appendPlainText(kt9::debugLine(message, kt9::readReply(message)));

    QVERIFY(pty.send(burst));
    const QString last = expected.document()->lastBlock().text();
    QTRY_COMPARE_WITH_TIMEOUT(w.debugLines().constLast(), last, 10000);
    QCOMPARE(w.fm.Memo1->toPlainText(), expected.toPlainText());
    QCOMPARE(w.fm.Memo1->blockCount(), expected.blockCount());
}

QTEST_MAIN(DebugLogTest)
#include "tst_debuglog.moc"

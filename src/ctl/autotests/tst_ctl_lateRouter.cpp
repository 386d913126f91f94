// A router that answers late, while kt9ctl's search has already moved on to
// the next speed: its reply reaches a port set to another speed and arrives
// as noise, as on a real line. kt9ctl must then name the router's own speed
// or say that no KT-9 answered, never the speed it happened to be at.
#include "CtlProcess.h"
#include "SimulatorProcess.h"

#include <QRegularExpression>
#include <QTest>
#include <memory>

using kt9::test::CtlRun;
using kt9::test::runCtl;
using kt9::test::SimulatorProcess;

namespace {

constexpr int kRouterSpeed = 9600;

// "... 9600 baud ..." or "at 38400 baud" in what kt9ctl printed.
QList<int> speedsNamed(const QString& text) {
    static const QRegularExpression speed(QStringLiteral("\\b(\\d{4,6}) baud\\b"));
    QList<int> speeds;
    for (auto it = speed.globalMatch(text); it.hasNext();)
        speeds << it.next().captured(1).toInt();
    return speeds;
}

} // namespace

class TestCtlLateRouter : public QObject {
    Q_OBJECT
  private slots:
    void findNamesOnlyTheRoutersOwnSpeed_data();
    void findNamesOnlyTheRoutersOwnSpeed();
    void autoSetsOnlyAtTheRoutersOwnSpeed_data();
    void autoSetsOnlyAtTheRoutersOwnSpeed();

  private:
    static void addDelays();
};

void TestCtlLateRouter::addDelays() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("mustBeFound");

    // Well inside one speed's turn, the router must be found; later than a
    // turn its answer reaches another speed as noise, and "nobody answered"
    // is as right as finding it.
    QTest::newRow("0.1 s late") << 100 << true;
    QTest::newRow("0.3 s late") << 300 << true;
    QTest::newRow("1.2 s late") << 1200 << false;
    QTest::newRow("2.0 s late") << 2000 << false;
}

void TestCtlLateRouter::findNamesOnlyTheRoutersOwnSpeed_data() {
    addDelays();
}

void TestCtlLateRouter::findNamesOnlyTheRoutersOwnSpeed() {
    QFETCH(int, delayMs);
    QFETCH(bool, mustBeFound);
    SimulatorProcess sim({QStringLiteral("--baud"), QString::number(kRouterSpeed),
                          QStringLiteral("--delay"), QString::number(delayMs)});
    QVERIFY(sim.start());

    const CtlRun run = runCtl({QStringLiteral("find"), sim.device()});
    const QString said = run.out + run.err;
    if (run.status == 0) {
        QCOMPARE(speedsNamed(run.out), QList<int>{kRouterSpeed});
        QVERIFY2(run.out.startsWith(QStringLiteral("%1\t9600 baud\t").arg(sim.device())),
                 qPrintable(said));
    } else {
        QVERIFY2(!mustBeFound, qPrintable(said));
        QCOMPARE(run.status, 4);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(QStringLiteral("no KT-9 answered on %1").arg(sim.device())),
                 qPrintable(said));
    }
}

void TestCtlLateRouter::autoSetsOnlyAtTheRoutersOwnSpeed_data() {
    addDelays();
}

// The search's speed is the one the save goes out at: a wrong one would
// show as a save nobody answered, or one the router heard as noise.
void TestCtlLateRouter::autoSetsOnlyAtTheRoutersOwnSpeed() {
    QFETCH(int, delayMs);
    QFETCH(bool, mustBeFound);
    SimulatorProcess sim({QStringLiteral("--baud"), QString::number(kRouterSpeed),
                          QStringLiteral("--delay"), QString::number(delayMs)});
    QVERIFY(sim.start());

    const CtlRun run = runCtl({QStringLiteral("set"), QStringLiteral("--port"), sim.device(),
                               QStringLiteral("--auto"), QStringLiteral("rts=usb")});
    const QString said = run.out + run.err;
    if (run.status == 0) {
        // Heard whole, so at the router's own speed.
        QVERIFY2(sim.waitForCommand(QStringLiteral("KT9CMD\\x01\\x01\\x0f\\x00\\x00\\x00;")),
                 qPrintable(sim.commands().join(u' ')));
        for (const int speed : speedsNamed(said))
            QCOMPARE(speed, kRouterSpeed);
    } else {
        QVERIFY2(!mustBeFound, qPrintable(said));
        QVERIFY2(run.status == 4,
                 qPrintable(QStringLiteral("status %1: %2").arg(run.status).arg(said)));
        QVERIFY2(run.err.contains(QStringLiteral("no KT-9 answered")), qPrintable(said));
    }
}

QTEST_GUILESS_MAIN(TestCtlLateRouter)
#include "tst_ctl_lateRouter.moc"

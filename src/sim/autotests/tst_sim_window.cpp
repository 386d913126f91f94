// The window against the simulated router, for what a person sees of the
// router's own behaviour: after a restart the version shows once the port is
// opened again, however long the restart took.
#include "SimulatorProcess.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;

namespace {
constexpr int kReplyTimeout = 10000;

bool hasEventStartingWith(SimulatorProcess& router, const QString& start) {
    const QStringList events = router.events();
    return std::any_of(events.cbegin(), events.cend(),
                       [&start](const QString& event) { return event.startsWith(start); });
}
} // namespace

class SimWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void firmwareShowsAfterRestartAndANewClick() {
        SimulatorProcess router({"--restart-ms", "200", "--firmware", "1.07"});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.connectTo(router.device()));
        w.fm.Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), QStringLiteral("Configuration received"),
                                  kReplyTimeout);

        w.fm.btnRestart->click();
        QVERIFY(!w.fm.Link->isOpen());
        // The router comes back while nobody has the port open...
        QTRY_VERIFY_WITH_TIMEOUT(
            hasEventStartingWith(router, QStringLiteral("restarted; the version is announced")),
            kReplyTimeout);
        QVERIFY(!w.fm.StatusPanel->text().contains(QLatin1String("Firmware")));

        // ...and a new click on the port shows what it announced.
        QVERIFY(w.clickPort(router.device()));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.StatusPanel->text(), QStringLiteral("Firmware: 1.07"),
                                  kReplyTimeout);
    }
};

QTEST_MAIN(SimWindowTest)
#include "tst_sim_window.moc"

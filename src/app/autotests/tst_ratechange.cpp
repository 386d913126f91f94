// A new rate saved to the router through the real window: the router talks
// at it once it has answered, and so does the window from then on.
#include "RouterLink.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;

namespace {
constexpr int kReplyTimeout = 10000;
} // namespace

class RateChangeTest : public QObject {
    Q_OBJECT
  private slots:
    void readAfterASavedRateShouldBeAnsweredAtIt() {
        SimulatorProcess router;
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.readRouterOn(router.device()));
        QCOMPARE(w.fm.Link->speed(), 9600);
        QSignalSpy said(w.fm.lblDataRcvd, &StatusStrip::announced);

        w.fm.cbBaudRate->setCurrentIndex(2); // 19200
        w.fm.btnSave->click();
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty() &&
                                     said.last().first() == QStringLiteral("Configuration updated"),
                                 kReplyTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.Link->speed(), 19200, kReplyTimeout);
        QCOMPARE(w.fm.cbBaudRate->currentText(), QStringLiteral("19200"));

        // Without following the rate this read would go out at 9600 and
        // the router, now at 19200, would hear noise.
        said.clear();
        w.fm.btnRead->click();
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty() && said.last().first() ==
                                                        QStringLiteral("Configuration received"),
                                 kReplyTimeout);
        QCOMPARE(router.commands().count(QStringLiteral("KT9GET;")), 2);
    }
};

QTEST_MAIN(RateChangeTest)
#include "tst_ratechange.moc"

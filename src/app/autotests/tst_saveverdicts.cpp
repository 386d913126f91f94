// Save verdicts through the real window against the simulated router: a
// reply lost on the line, then Save pressed again with nothing changed.
#include "RouterLink.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;

namespace {
constexpr int kReplyTimeout = 10000;
const QColor kLime(0, 255, 0);
} // namespace

class SaveVerdictsTest : public QObject {
    Q_OBJECT
  private slots:
    // The router stores the first save but its update is lost: the user is
    // told it did not answer. The retry's exact answer is the retry's: the
    // strip turns green, and no save is left to be judged, so nothing red
    // can follow.
    void lostReplyThenIdenticalRetryShouldEndGreen() {
        SimulatorProcess router({"--lose-updates", "1"});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.readRouterOn(router.device()));
        QSignalSpy said(w.fm.lblDataRcvd, &StatusStrip::announced);

        w.fm.cbCom1RTS->click();
        w.fm.btnSave->click();
        const QString unanswered = QStringLiteral("KT-9 did not answer the save");
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty() && said.last().first() == unanswered,
                                 3 * kReplyTimeout);

        w.fm.btnSave->click();
        const QString updated = QStringLiteral("Configuration updated");
        QTRY_VERIFY_WITH_TIMEOUT(said.last().first() == updated, 3 * kReplyTimeout);
        QCOMPARE(w.stripColour(), kLime);
        QCOMPARE(w.fm.Link->session().wakeTime(), std::nullopt);

        QStringList words;
        for (const QList<QVariant>& announcement : said)
            words << announcement.first().toString();
        QCOMPARE(words,
                 (QStringList{unanswered, QStringLiteral("Configuration received"), updated}));
        const QString save = QStringLiteral("KT9CMD\\x01\\x02\\x0f\\x00\\x00\\x00;");
        QCOMPARE(router.commands(), (QStringList{"KT9GET;", save, save}));
    }
};

QTEST_MAIN(SaveVerdictsTest)
#include "tst_saveverdicts.moc"

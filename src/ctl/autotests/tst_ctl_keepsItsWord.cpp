// kt9ctl reports success only for what the router took: what its record
// cannot hold is refused before anything is sent, and Defaults, which a
// router need not answer, is judged by what the router then holds.
#include "CtlProcess.h"
#include "Files.h"
#include "SimulatorProcess.h"

#include <QTemporaryDir>
#include <QTest>

using kt9::test::CtlRun;
using kt9::test::runCtl;
using kt9::test::SimulatorProcess;

namespace {

// The simulator's command log is matched against this exact text, so it has to equal what kt9ctl
// sends for a read.
const QString kGet = QStringLiteral("KT9GET;");

// Isolates COM3 and makes COM1 listen only: options the short record lacks.
const QByteArray kIsolatingProfile = R"({
  "format": "kt9-config", "version": 1, "record": "extended", "baud": 9600,
  "stopBits": 1, "isolated": true,
  "ports": {
    "usb": {"rts": true, "dtr": true, "listenOnly": false},
    "com1": {"rts": false, "dtr": true, "listenOnly": true},
    "com2": {"rts": false, "dtr": true, "listenOnly": false},
    "com3": {"rts": false, "dtr": true, "listenOnly": false}
  }
}
)";

// The whole of standard output is compared with this, so spacing, line order and the final newline
// all count. Two rows of the defaults test share it, whether or not the router answers the
// command.
const QString kFactoryText = QStringLiteral("Speed:      9600 baud\n"
                                            "Stop bits:  1\n"
                                            "COM3:       not isolated\n"
                                            "Record:     extended\n"
                                            "\n"
                                            "Port  RTS  DTR  Listen only\n"
                                            "USB   off  on   off\n"
                                            "COM1  off  on   off\n"
                                            "COM2  off  on   off\n"
                                            "COM3  off  on   off\n");

// Replaces {dev} and {file} in each argument.
QStringList expand(QStringList arguments, const QString& device, const QString& file) {
    // The list was passed by value, so the row's own arguments keep their placeholders and only
    // this copy changes.
    for (QString& argument : arguments)
        argument.replace(QLatin1String("{dev}"), device).replace(QLatin1String("{file}"), file);
    return arguments;
}

} // namespace

// Each test runs once per data row, and the rows that need a router start their own simulator, so
// no settings or logged commands carry over from one row to the next.
class TestCtlKeepsItsWord : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs this before the other slots, and a failure here stops them all, so no test
    // tries to write a profile into a missing directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void whatTheShortRecordCannotHoldIsNeverSent_data();
    void whatTheShortRecordCannotHoldIsNeverSent();
    void defaultsAreJudgedByWhatTheRouterHolds_data();
    void defaultsAreJudgedByWhatTheRouterHolds();
    void helpListsOnlyTheStatusesACommandCanReturn_data();
    void helpListsOnlyTheStatusesACommandCanReturn();

  private:
    // Lives as long as the test object and is removed with it. The refusal rows all write the same
    // file name here, each overwriting the last.
    QTemporaryDir m_dir;
};

void TestCtlKeepsItsWord::whatTheShortRecordCannotHoldIsNeverSent_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err"); // {dev} and {file} as in the arguments

    // All three rows end in this text and differ only in the prefix, which names the profile file
    // or the set command. The device stays a placeholder because it is known only once the
    // simulator runs.
    const QString refusal = QStringLiteral(
        "the KT-9 on {dev} reports the short record, which has no listen-only, stop-bits or "
        "isolation option: COM1 Listen only: on, COM3 isolated: on; nothing was sent\n");
    QTest::newRow("apply") << QStringList{"apply", "{file}", "--port", "{dev}"}
                           << QStringLiteral("kt9ctl: {file}: ") + refusal;
    // Asks for the same two options as the profile, but with isolation first; the message still
    // names COM1 before COM3.
    QTest::newRow("set") << QStringList{"set", "--port", "{dev}", "isolated=yes", "listen=com1"}
                         << QStringLiteral("kt9ctl: set: ") + refusal;
    // Waiting must not change the outcome: the same message, status 2 and a single read are
    // expected.
    QTest::newRow("apply --wait, the workshop")
        << QStringList{"apply", "{file}", "--port", "{dev}", "--wait"}
        << QStringLiteral("kt9ctl: {file}: ") + refusal;
}

void TestCtlKeepsItsWord::whatTheShortRecordCannotHoldIsNeverSent() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);

    SimulatorProcess sim({QStringLiteral("--short")});
    QVERIFY(sim.start());
    const QString file = m_dir.filePath(QStringLiteral("isolating.kt9.json"));
    QVERIFY(kt9::test::writeFile(file, kIsolatingProfile));

    const CtlRun run = runCtl(expand(arguments, sim.device(), file));
    // Standard error is compared before the status, since a failed QCOMPARE leaves the function
    // and the message says more about what went wrong than a number.
    QCOMPARE(
        run.err,
        err.replace(QLatin1String("{dev}"), sim.device()).replace(QLatin1String("{file}"), file));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());

    // A read sent afterwards arrives after anything kt9ctl sent: once it is
    // in, the router is known to have heard no save.
    const CtlRun sentinel = runCtl({QStringLiteral("get"), QStringLiteral("--port"), sim.device()});
    QCOMPARE(sentinel.status, 0);
    // One read comes from the command under test and one from the sentinel. The simulator is a
    // separate process, so its log is waited for before it is compared.
    QVERIFY(sim.waitForCommand(kGet, 2));
    // The full list is compared, so a save between the two reads would make three entries and
    // fail.
    QCOMPARE(sim.commands(), (QStringList{kGet, kGet}));
}

void TestCtlKeepsItsWord::defaultsAreJudgedByWhatTheRouterHolds_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // {dev} stands for the router's device

    QTest::newRow("a router that answers") << QStringList{} << 0 << kFactoryText << QString();
    // Silence is not a failure here: the status stays 0 and the settings go to standard output,
    // while the note about the missing answer goes to standard error.
    QTest::newRow("a router that restores without answering")
        << QStringList{"--quiet-defaults"} << 0 << kFactoryText
        << QStringLiteral("kt9ctl: the KT-9 on {dev} did not answer the defaults command; it "
                          "now holds:\n");
    QTest::newRow("nothing behind the port")
        << QStringList{"--silent"} << 4 << QString()
        << QStringLiteral("kt9ctl: no KT-9 answered on {dev} at 9600 baud; try --auto, or "
                          "kt9ctl find\n");
}

void TestCtlKeepsItsWord::defaultsAreJudgedByWhatTheRouterHolds() {
    QFETCH(QStringList, simArguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    SimulatorProcess sim(simArguments);
    QVERIFY(sim.start());
    // The router holds something else before Defaults, where one answers.
    const CtlRun changed = runCtl({QStringLiteral("set"), QStringLiteral("--port"), sim.device(),
                                   QStringLiteral("rts=usb,com2"), QStringLiteral("stop-bits=2")});
    // The silent row expects 4 from set as well as from defaults. In the other rows this 0
    // matters: had set failed, the router might still hold factory settings and the check below
    // would prove nothing.
    QCOMPARE(changed.status, status);

    const CtlRun run = runCtl({QStringLiteral("defaults"), QStringLiteral("--port"), sim.device()});
    QCOMPARE(run.err, err.replace(QLatin1String("{dev}"), sim.device()));
    QCOMPARE(run.status, status);
    // After rts=usb,com2 and stop-bits=2, the factory text with RTS off and one stop bit can match
    // only if Defaults really took effect.
    QCOMPARE(run.out, out);
}

void TestCtlKeepsItsWord::helpListsOnlyTheStatusesACommandCanReturn_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("statuses");

    QTest::newRow("ports") << "ports" << QList<int>{0, 2};
    QTest::newRow("find") << "find" << QList<int>{0, 2, 3, 4};
    QTest::newRow("get") << "get" << QList<int>{0, 2, 3, 4, 130};
    QTest::newRow("export") << "export" << QList<int>{0, 2, 3, 4, 130};
    QTest::newRow("set") << "set" << QList<int>{0, 1, 2, 3, 4, 130};
    QTest::newRow("apply") << "apply" << QList<int>{0, 1, 2, 3, 4, 5, 130};
    QTest::newRow("defaults") << "defaults" << QList<int>{0, 2, 3, 4, 130};
    QTest::newRow("restart") << "restart" << QList<int>{0, 2, 3, 4};
    // An empty command selects the general help, whose list is the union of the rows above; a
    // status added to one command must be added here too.
    QTest::newRow("every command, in the general help") << "" << QList<int>{0, 1, 2, 3, 4, 5, 130};
}

// "kt9ctl help COMMAND" is "kt9ctl COMMAND --help", and each lists the
// statuses that command can end with, no others.
void TestCtlKeepsItsWord::helpListsOnlyTheStatusesACommandCanReturn() {
    QFETCH(QString, command);
    QFETCH(QList<int>, statuses);

    const CtlRun help = runCtl(command.isEmpty() ? QStringList{QStringLiteral("help")}
                                                 : QStringList{QStringLiteral("help"), command});
    QCOMPARE(help.status, 0);
    QCOMPARE(help.err, QString());
    // The general help is asked for without a command, so it has no "COMMAND --help" form to
    // compare with.
    if (!command.isEmpty()) {
        const CtlRun option = runCtl({command, QStringLiteral("--help")});
        QCOMPARE(help.out, option.out);
        QVERIFY2(help.out.startsWith(QStringLiteral("Usage: kt9ctl %1").arg(command)),
                 qPrintable(help.out));
    }
    const qsizetype start = help.out.indexOf(QLatin1String("Exit status: "));
    QVERIFY2(start >= 0, qPrintable(help.out));
    // 13 is the length of "Exit status: ". Everything to the end of the help is taken, and
    // simplified() turns line wraps into single spaces, so a "; " broken across two lines still
    // splits.
    const QString paragraph = help.out.sliced(start + 13).simplified();
    QList<int> listed;
    // Only the first word of each item is read, so "0 done; 2 refused" gives 0 and 2. A "; "
    // inside a description would start a false item, which toInt() turns into 0 if it is not a
    // number.
    for (const QString& item : paragraph.split(QLatin1String("; ")))
        listed << item.section(u' ', 0, 0).toInt();
    // List equality depends on order, so the help must give the statuses in ascending order,
    // without gaps or repeats against the row.
    QCOMPARE(listed, statuses);
}

// Runs the tests under QCoreApplication, so no display is needed. The include after it brings in
// the moc code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestCtlKeepsItsWord)
#include "tst_ctl_keepsItsWord.moc"

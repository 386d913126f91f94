// kt9ctl apply reads its profile from whatever it is given, but no more than
// a profile can be and for no longer than a file takes to read: an endless
// input is refused, naming the limit, before the router is asked anything.
#include "CtlProcess.h"
#include "Files.h"
#include "SimulatorProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kt9::test::CtlRun;
using kt9::test::runCtl;
using kt9::test::SimulatorProcess;

namespace {

// Applies to starting and to finishing separately. It is far above the 500 ms kt9ctl allows its
// input, so it is reached only when something hangs.
constexpr int kProcessTimeoutMs = 60000;

// RTS on USB alone and DTR on all ports at 9600 baud. The command expected for it is the same one
// that `set rts=usb` sends in the late router test.
const QByteArray kProfile = R"({
  "format": "kt9-config", "version": 1, "record": "extended", "baud": 9600,
  "stopBits": 1, "isolated": false,
  "ports": {
    "usb": {"rts": true, "dtr": true, "listenOnly": false},
    "com1": {"rts": false, "dtr": true, "listenOnly": false},
    "com2": {"rts": false, "dtr": true, "listenOnly": false},
    "com3": {"rts": false, "dtr": true, "listenOnly": false}
  }
}
)";

// kt9ctl with `input` on its standard input, closed after it.
CtlRun runCtlReading(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(qEnvironmentVariable("KT9CTL_PATH"), arguments);
    CtlRun run;
    if (!process.waitForStarted(kProcessTimeoutMs))
        return run;
    // write() only queues the bytes; the channel closes once they are out. Without that close
    // kt9ctl would see no end of its input.
    process.write(input);
    process.closeWriteChannel();
    // An exit code means something only after a normal exit, so a crash or a timeout returns the
    // run with its fields unset.
    if (!process.waitForFinished(kProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestCtlProfileInput : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void endlessOrLargeProfileIsRefused_data();
    void endlessOrLargeProfileIsRefused();
    void standardInputIsReadUnderTheSameCap_data();
    void standardInputIsReadUnderTheSameCap();

  private:
    // Removes the directory, with the large file and the FIFO in it, when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestCtlProfileInput::endlessOrLargeProfileIsRefused_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("err"); // {path} stands for the file

    const QString tooLarge = QStringLiteral(
        "kt9ctl: {path}: more than the 64 KiB a profile may have; nothing was sent\n");
    // A device has no size to state beforehand, so the message gives only the limit; the regular
    // file in the next row is named with its 1048576 bytes, 1 << 20.
    QTest::newRow("/dev/zero") << "/dev/zero" << tooLarge;
    QTest::newRow("a 1 MB file")
        << "megabyte"
        << "kt9ctl: {path}: 1048576 bytes, more than the 64 KiB a profile may have; nothing "
           "was sent\n";
    QTest::newRow("a FIFO whose writer never closes")
        << "fifo"
        << "kt9ctl: {path}: no end within 500 ms: a profile is a file, not a device or a pipe "
           "left open; nothing was sent\n";
}

void TestCtlProfileInput::endlessOrLargeProfileIsRefused() {
    QFETCH(QString, input);
    QFETCH(QString, err);

    QString path = input;
    int fifoWriter = -1;
    if (input == QLatin1String("megabyte")) {
        path = m_dir.filePath(QStringLiteral("megabyte.kt9.json"));
        // Spaces are enough, as the size alone must lead to the refusal.
        QVERIFY(kt9::test::writeFile(path, QByteArray(1 << 20, ' ')));
    } else if (input == QLatin1String("fifo")) {
        path = m_dir.filePath(QStringLiteral("fifo.kt9.json"));
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Held open for writing, never written to or closed while kt9ctl reads.
        fifoWriter = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        // Opening with O_RDWR does not wait on Linux, whereas O_WRONLY would block until a reader
        // came, and kt9ctl starts later.
        QVERIFY(fifoWriter >= 0);
    }
    // A router that would answer is present, so a refusal can be put down to the profile alone.
    SimulatorProcess sim;
    QVERIFY(sim.start());

    const CtlRun run =
        runCtl({QStringLiteral("apply"), path, QStringLiteral("--port"), sim.device()});
    if (fifoWriter >= 0)
        ::close(fifoWriter);
    // Fills the path into this row's own copy of the text. The message is compared before the
    // status because it says more when the two disagree.
    QCOMPARE(run.err, err.replace(QLatin1String("{path}"), path));
    QCOMPARE(run.status, 5);
    QCOMPARE(run.out, QString());
}

void TestCtlProfileInput::standardInputIsReadUnderTheSameCap_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");

    QTest::newRow("a profile is applied") << kProfile << 0 << QString();
    // Standard input is refused without a byte count, as /dev/zero is, although a megabyte is all
    // there is.
    QTest::newRow("a megabyte is refused")
        << QByteArray(1 << 20, ' ') << 5
        << QStringLiteral("kt9ctl: standard input: more than the 64 KiB a profile may have; "
                          "nothing was sent\n");
}

void TestCtlProfileInput::standardInputIsReadUnderTheSameCap() {
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, err);

    SimulatorProcess sim;
    QVERIFY(sim.start());
    const CtlRun run = runCtlReading(
        {QStringLiteral("apply"), QStringLiteral("-"), QStringLiteral("--port"), sim.device()},
        input);
    QCOMPARE(run.err, err);
    QCOMPARE(run.status, status);
    // Exit status 0 alone would not show that the profile reached the router, so the simulator
    // must also have heard the save.
    if (status == 0)
        QVERIFY(sim.waitForCommand(QStringLiteral("KT9CMD\\x01\\x01\\x0f\\x00\\x00\\x00;")));
}

QTEST_GUILESS_MAIN(TestCtlProfileInput)
#include "tst_ctl_profileInput.moc"

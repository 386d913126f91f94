// How kt9sim ends: every catchable ending leaves through the event loop, so
// the --link symlink never outlives the simulator and points nowhere later.
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTimeout = 10s;
constexpr int kTimeoutMs = static_cast<int>(kTimeout.count());

// Blocks until the device answers one message (up to its ';'), or the time is up.
QByteArray ask(const QString& device, const QByteArray& command) {
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return {};
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    tcsetattr(fd, TCSANOW, &settings);
    QByteArray reply;
    if (::write(fd, command.constData(), command.size()) == command.size()) {
        const QDeadlineTimer deadline(kTimeout);
        while (!reply.endsWith(';') && !deadline.hasExpired()) {
            pollfd entry{fd, POLLIN, 0};
            char byte = 0;
            if (::poll(&entry, 1, static_cast<int>(deadline.remainingTime())) > 0 &&
                ::read(fd, &byte, 1) == 1)
                reply.append(byte);
        }
    }
    ::close(fd);
    return reply;
}

// The read end of a pipe that kt9sim writes its standard output into.
class OutputPipe {
  public:
    OutputPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            m_read = fds[0];
            m_write = fds[1];
        }
    }
    ~OutputPipe() {
        closeReadEnd();
        closeWriteEnd();
    }
    // Makes the child's standard output this pipe.
    void attach(QProcess& process) {
        const int writeEnd = m_write;
        process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    }
    void closeWriteEnd() {
        if (m_write >= 0)
            ::close(m_write);
        m_write = -1;
    }
    void closeReadEnd() {
        if (m_read >= 0)
            ::close(m_read);
        m_read = -1;
    }
    QByteArray readLine() {
        QByteArray line;
        const QDeadlineTimer deadline(kTimeout);
        char byte = 0;
        while (!deadline.hasExpired()) {
            pollfd entry{m_read, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(deadline.remainingTime())) <= 0 ||
                ::read(m_read, &byte, 1) != 1 || byte == '\n')
                break;
            line.append(byte);
        }
        return line;
    }

  private:
    int m_read = -1;
    int m_write = -1;
};

} // namespace

class TestSimEndings : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void signalEndsCleanly_data();
    void signalEndsCleanly();
    void brokenPipeIsAWriteError();

  private:
    QTemporaryDir m_dir;
    QString m_link;
};

void TestSimEndings::init() {
    QVERIFY(m_dir.isValid());
    m_link = m_dir.filePath(QStringLiteral("kt9"));
}

void TestSimEndings::signalEndsCleanly_data() {
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGQUIT") << SIGQUIT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestSimEndings::signalEndsCleanly() {
    QFETCH(int, signal);

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(qEnvironmentVariable("KT9SIM_PATH"), {"--link", m_link});
    QVERIFY(sim.waitForReadyRead(kTimeoutMs));
    QVERIFY(QFileInfo(m_link).isSymLink());

    QCOMPARE(::kill(static_cast<pid_t>(sim.processId()), signal), 0);
    QVERIFY(sim.waitForFinished(kTimeoutMs));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(m_link).isSymLink());
}

void TestSimEndings::brokenPipeIsAWriteError() {
    OutputPipe output;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    output.attach(sim);
    sim.start(qEnvironmentVariable("KT9SIM_PATH"), {"--link", m_link, "--log", "-"});
    QVERIFY(sim.waitForStarted(kTimeoutMs));
    output.closeWriteEnd();
    const QString device = QString::fromLocal8Bit(output.readLine());
    QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));

    // A stray SIGPIPE does no harm: the router still answers.
    QCOMPARE(::kill(static_cast<pid_t>(sim.processId()), SIGPIPE), 0);
    QCOMPARE(ask(m_link, "FA;"), QByteArray("FA00;"));

    // Whoever read the log is gone: the next log line (the port opened, the
    // command) cannot be written, and the simulator leaves, maybe before it
    // answers.
    output.closeReadEnd();
    // (The closing of the port above may already have been that line.)
    const int fd = ::open(QFile::encodeName(m_link).constData(), O_RDWR | O_NOCTTY);
    if (fd >= 0)
        QCOMPARE(::write(fd, "FA;", 3), 3);
    QVERIFY(sim.waitForFinished(kTimeoutMs));
    if (fd >= 0)
        ::close(fd);
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(error.contains(QLatin1String("cannot write the log to standard output")),
             qPrintable(error));
    QVERIFY(!QFileInfo(m_link).isSymLink());
}

QTEST_GUILESS_MAIN(TestSimEndings)
#include "tst_sim_endings.moc"

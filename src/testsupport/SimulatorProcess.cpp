/*
 * Runs the simulator as a child process and sorts its standard output into a device name, commands
 * and events. Output arrives through the readyRead signal or when a getter asks for it, and both
 * ways end in readLines(). start() must come first, as it waits for the line that names the
 * device.
 */
#include "SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QTest>

namespace kt9::test {

SimulatorProcess::SimulatorProcess(QStringList arguments) : m_arguments(std::move(arguments)) {
    m_arguments << QStringLiteral("--log") << QStringLiteral("-");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
}

// Ends the process while the members readLines() fills still exist, as output may arrive during
// the wait.
SimulatorProcess::~SimulatorProcess() {
    kill();
}

bool SimulatorProcess::start(std::chrono::milliseconds timeout) {
    const QString program = qEnvironmentVariable("KT9SIM_PATH");
    if (program.isEmpty()) {
        qWarning("KT9SIM_PATH does not name the simulator");
        return false;
    }
    m_process.start(program, m_arguments);
    if (!m_process.waitForStarted(int(timeout.count())))
        return false;
    const QDeadlineTimer deadline(timeout);
    // qWait() runs the event loop, which delivers the output that sets m_device. An early exit of
    // the simulator ends the wait at once.
    while (m_device.isEmpty() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        QTest::qWait(10);
    return !m_device.isEmpty();
}

QStringList SimulatorProcess::commands() {
    readLines();
    return m_commands;
}

QStringList SimulatorProcess::events() {
    readLines();
    return m_events;
}

bool SimulatorProcess::waitForCommand(const QString& command, int count,
                                      std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (true) {
        // Counts from the start of the run, so waiting for a repeat of a command seen once needs a
        // count of 2.
        if (commands().count(command) >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(10);
        QCoreApplication::processEvents();
    }
}

void SimulatorProcess::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void SimulatorProcess::readLines() {
    // Output can break off mid-line: "KT9" stays here until "GET;" and its newline arrive, and
    // then counts as one line.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(m_partial.first(end));
        m_partial.remove(0, end + 1);
        if (m_device.isEmpty())
            m_device = line;
        else if (line.startsWith(QLatin1String("# ")))
            m_events << line.mid(2);
        else
            m_commands << line;
    }
}

} // namespace kt9::test

/*
 * Moves bytes between the pty and the router model and keeps the model's clock running. Incoming
 * bytes and timer expiries both lead to a call on the model, whose output goes through deliver():
 * log lines first, then the reply, then a new wake-up time. A hang-up swaps the read notifier for
 * a polling timer until the port is open again, and m_idle records which of the two is active.
 */
#include "Simulator.h"

#include "PtyEndpoint.h"
#include "SimLog.h"

#include <QSocketNotifier>
#include <algorithm>

namespace kt9::sim {

Simulator::Simulator(RouterModel& model, PtyEndpoint& pty, SimLog& log, QObject* parent)
    : QObject(parent), m_model(model), m_pty(pty), m_log(log),
      m_notifier(new QSocketNotifier(pty.masterFd(), QSocketNotifier::Read, this)) {
    m_clock.start();
    m_wakeTimer.setSingleShot(true);
    m_wakeTimer.setTimerType(Qt::PreciseTimer);
    m_lineCheck.setInterval(kLineCheckInterval);
    connect(m_notifier, &QSocketNotifier::activated, this, &Simulator::readLine);
    connect(&m_wakeTimer, &QTimer::timeout, this, &Simulator::wakeModel);
    connect(&m_lineCheck, &QTimer::timeout, this, &Simulator::checkLine);
}

void Simulator::readLine() {
    const auto bytes = m_pty.readAvailable();
    // An absent value counts as a hang-up, an empty array only as nothing to process.
    if (!bytes) {
        setIdle(true);
        return;
    }
    if (bytes->isEmpty())
        return;
    deliver(m_model.receive(*bytes, m_pty.slaveSpeed(), now()));
}

void Simulator::wakeModel() {
    deliver(m_model.advance(m_pty.slaveSpeed(), now()));
}

void Simulator::checkLine() {
    if (!m_pty.isHungUp())
        setIdle(false);
}

void Simulator::deliver(const RouterModel::Output& output) {
    for (const QString& line : output.log)
        m_log.line(line);
    if (!output.reply.isEmpty()) {
        if (m_idle || m_pty.isHungUp()) {
            m_log.line(QStringLiteral("# port closed on the PC side: %1 bytes lost")
                           .arg(output.reply.size()));
        } else if (const qsizetype sent = m_pty.write(output.reply); sent < output.reply.size()) {
            m_log.line(QStringLiteral("# the PC is not reading: %1 of %2 bytes lost")
                           .arg(output.reply.size() - sent)
                           .arg(output.reply.size()));
        }
    }
    scheduleWake();
}

void Simulator::scheduleWake() {
    const auto wake = m_model.wakeTime();
    if (!wake) {
        m_wakeTimer.stop();
        return;
    }
    // A deadline already past, say 500 ms when now() is 503, would give -3; clamped to zero, the
    // timer fires as soon as the event loop runs again.
    const auto delay = std::max(*wake - now(), RouterModel::Time::zero());
    m_wakeTimer.start(delay);
}

void Simulator::setIdle(bool idle) {
    if (idle == m_idle)
        return;
    // Must change before lineOpened() is delivered below, because deliver() drops replies while
    // m_idle is true.
    m_idle = idle;
    m_notifier->setEnabled(!idle);
    if (idle) {
        m_lineCheck.start();
        m_log.line(QStringLiteral("# port closed on the PC side"));
        m_model.lineClosed();
    } else {
        m_lineCheck.stop();
        m_log.line(QStringLiteral("# port opened on the PC side"));
        deliver(m_model.lineOpened(m_pty.slaveSpeed(), now()));
    }
}

RouterModel::Time Simulator::now() const {
    return RouterModel::Time(m_clock.elapsed());
}

} // namespace kt9::sim

#include "ReadPause.h"

#include "PortReading.h"

#include <QSerialPort>
#include <QSocketNotifier>

namespace kt9 {

ReadPause::ReadPause(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    // A coarse timer may stretch the pause by a twentieth.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReadPause::end);
}

void ReadPause::begin(QSerialPort& port, qint64 bytesRead) {
    end();
    if (bytesRead >= kLargeRead)
        m_shortReadsSinceLarge = 0;
    else if (m_shortReadsSinceLarge < kShortReadsInStream)
        ++m_shortReadsSinceLarge;
    const bool streaming = m_shortReadsSinceLarge < kShortReadsInStream;
    if (m_length.count() <= 0 || streaming || !port.isOpen())
        return;
    m_notifier = readSwitchOf(port);
    if (m_notifier.isNull())
        return;
    m_port = &port;
    m_notifier->setEnabled(false);
    m_timer.start(m_length);
}

void ReadPause::end() {
    m_timer.stop();
    // A closed port's notifier watches a descriptor that is gone.
    if (m_port && m_port->isOpen() && m_notifier)
        m_notifier->setEnabled(true);
    m_port = nullptr;
    m_notifier = nullptr;
}

} // namespace kt9

#include "ReadPause.h"

#include <QSerialPort>
#include <QSocketNotifier>

namespace kt9 {

namespace {
// QSerialPort reads through a read notifier it owns as a child; it switches
// it back on whenever its buffer is read. Without one (a port that is not
// open) there is nothing to pause.
QSocketNotifier* readNotifierOf(QSerialPort& port) {
    for (QSocketNotifier* notifier :
         port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
        if (notifier->type() == QSocketNotifier::Read && notifier->isEnabled())
            return notifier;
    }
    return nullptr;
}
} // namespace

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
    m_notifier = readNotifierOf(port);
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

#include "PortReading.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTimer>
#include <chrono>
#include <windows.h>

namespace kt9 {

namespace {

// While a reply may be on its way (after output, or while input comes in),
// look often: well under the time a reply takes to arrive.
constexpr std::chrono::milliseconds kBusyLook{20};
// How long after the last output or input a reply may still come; a
// request's answer takes a few dozen ms even at 4800 baud.
constexpr std::chrono::milliseconds kBusySpell{1500};
// An idle open port: once a second, the pace of the window's own tick, so a
// byte the driver never announced still arrives within a tick.
constexpr std::chrono::milliseconds kIdleLook{1000};
// How long one of the owner's ticks stands for the idle look: a tick, and
// room for one that comes late on a busy machine.
constexpr std::chrono::milliseconds kTickCover{2500};
constexpr char kWatchName[] = "kt9ReadWatch";

// Bytes the driver holds for reading, or -1 when it cannot say (a port
// gone bad: a read then finds out and reports it).
qint64 inputInDriver(QSerialPort& port) {
    DWORD errors = 0;
    COMSTAT status{};
    if (port.handle() == INVALID_HANDLE_VALUE ||
        !::ClearCommError(port.handle(), &errors, &status)) {
        return -1;
    }
    return status.cbInQue;
}

// QSerialPort starts an overlapped ReadFile only after WaitCommEvent reports
// a received byte, or when its buffer is read or resized. Setting the read
// buffer to the size it has is the public way to start a read without taking
// anything from the buffer; the read completes at once (Qt sets the port's
// read timeouts so) and what it brought is announced by readyRead as usual.
// A read already running makes this do nothing.
void startRead(QSerialPort& port) {
    port.setReadBufferSize(port.readBufferSize());
}

// The fallback for drivers that never report a received byte: asks the
// driver whether input waits and starts a read only then. Looks often for a
// while after each output or input, and once a second otherwise, unless the
// owner's tick looks that often; stops when the port closes, whoever closes
// it.
class ReadWatch : public QObject {
  public:
    explicit ReadWatch(QSerialPort& port)
        : QObject(&port), m_port(port), m_timer(new QTimer(this)) {
        setObjectName(QLatin1String(kWatchName));
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { look(); });
        QObject::connect(&port, &QIODevice::aboutToClose, m_timer, &QTimer::stop);
        QObject::connect(&port, &QSerialPort::bytesWritten, this, [this] { expectInput(); });
        QObject::connect(&port, &QIODevice::readyRead, this, [this] { expectInput(); });
    }

    void expectInput() {
        m_busyUntil.setRemainingTime(kBusySpell);
        if (!m_timer->isActive() || m_timer->intervalAsDuration() != kBusyLook) {
            m_timer->start(kBusyLook);
        }
    }

    // The owner has looked, and looks again within a second: an idle look
    // of this watch's own would only wake the program a second time.
    void ticked() {
        m_tickCovers.setRemainingTime(kTickCover);
        if (m_timer->isActive() && m_timer->intervalAsDuration() == kIdleLook) {
            m_timer->stop();
        }
    }

  private:
    void look() {
        if (!m_port.isOpen()) {
            m_timer->stop();
            return;
        }
        if (inputInDriver(m_port) != 0) {
            startRead(m_port);
        }
        if (!m_busyUntil.hasExpired()) {
            return;
        }
        if (!m_tickCovers.hasExpired()) {
            m_timer->stop();
        } else if (m_timer->intervalAsDuration() != kIdleLook) {
            m_timer->start(kIdleLook);
        }
    }

    QSerialPort& m_port;
    QTimer* m_timer;
    QDeadlineTimer m_busyUntil;
    // Expired: no tick of the owner's stands for the idle look.
    QDeadlineTimer m_tickCovers;
};

ReadWatch* watchOf(QSerialPort& port) {
    return static_cast<ReadWatch*>(
        port.findChild<QObject*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly));
}

} // namespace

// Qt reads when the driver reports a received byte (WaitCommEvent). Some
// drivers never do: under Wine the wait Qt starts on opening ends with no
// event (at once on a device without modem lines, on an adapter when
// StuckCommWait ends it) and Qt never hears of input again. So a watch asks
// the driver as a fallback.
void keepReading(QSerialPort& port) {
    ReadWatch* watch = watchOf(port);
    if (watch == nullptr) {
        watch = new ReadWatch(port);
    }
    watch->expectInput();
}

void takeWaitingInput(QSerialPort& port) {
    if (inputInDriver(port) != 0) {
        startRead(port);
    }
}

void takeWaitingInputOnTick(QSerialPort& port) {
    takeWaitingInput(port);
    if (ReadWatch* watch = watchOf(port)) {
        watch->ticked();
    }
}

QSocketNotifier* readSwitchOf(QSerialPort&) {
    return nullptr;
}

} // namespace kt9

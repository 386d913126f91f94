#include "RouterFinder.h"

#include "RouterConnection.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace kt9::ctl {

namespace {

// A garbled reply at a speed usually means the router is there and the line
// still held noise from the speed before: ask again, but not for ever.
constexpr int kResendsPerSpeed = 2;

struct Step {
    qint32 baud;
    std::chrono::milliseconds margin;
};

// Walks one port through the speeds, driven by its own timer and the
// router's replies, so that many ports share one event loop.
class PortProbe : public QObject {
  public:
    PortProbe(QByteArray device, std::function<void()> onDone) : m_onDone(std::move(onDone)) {
        m_result.device = std::move(device);
        for (const auto margin : {RouterFinder::kQuickMargin, RouterFinder::kPatientMargin})
            for (const qint32 baud : RouterFinder::probeOrder())
                m_steps.append({baud, margin});
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &PortProbe::nextStep);
        connect(&m_connection, &RouterConnection::messageReceived, this, &PortProbe::onMessage);
        connect(&m_connection, &RouterConnection::lost, this, &PortProbe::finish);
    }

    void start() {
        if (!m_connection.open(m_result.device, m_steps.first().baud)) {
            m_result.openError = m_connection.openError();
            QTimer::singleShot(0, this, &PortProbe::finish);
            return;
        }
        nextStep();
    }

    [[nodiscard]] const ProbeResult& result() const { return m_result; }

  private:
    void nextStep() {
        if (m_step >= m_steps.size()) {
            finish();
            return;
        }
        const Step& step = m_steps[m_step++];
        m_resends = 0;
        m_connection.setBaudRate(step.baud);
        ask();
    }

    void ask() {
        const Step& step = m_steps[m_step - 1];
        m_connection.discardInput();
        m_connection.send(command::kGet);
        m_timer.start(RouterFinder::waitAt(step.baud, step.margin));
    }

    void onMessage(const QByteArray&, const Reply& reply) {
        if (m_done)
            return;
        const qint32 baud = m_steps[m_step - 1].baud;
        if (reply.framingError) {
            if (!m_result.framingErrorSpeeds.contains(baud))
                m_result.framingErrorSpeeds.append(baud);
            if (m_resends++ < kResendsPerSpeed)
                ask();
            return;
        }
        if (reply.configuration && !reply.update && reply.record) {
            m_result.baud = baud;
            m_result.record = reply.record;
            finish();
        }
    }

    void finish() {
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        m_connection.close();
        m_onDone();
    }

    RouterConnection m_connection;
    QTimer m_timer;
    QList<Step> m_steps;
    qsizetype m_step = 0;
    int m_resends = 0;
    bool m_done = false;
    ProbeResult m_result;
    std::function<void()> m_onDone;
};

} // namespace

const QList<qint32>& RouterFinder::probeOrder() {
    static const QList<qint32> order{9600, 115200, 57600, 38400, 19200, 4800};
    return order;
}

std::chrono::milliseconds RouterFinder::waitAt(qint32 baud, std::chrono::milliseconds margin) {
    const qint64 bits = qint64(kBytesOnWire) * kBitsPerByte;
    const qint64 wireMs = (bits * 1000 + baud - 1) / baud;
    return std::chrono::milliseconds(wireMs) + margin;
}

QList<ProbeResult> RouterFinder::run(const QList<QByteArray>& devices) {
    QEventLoop loop;
    qsizetype pending = devices.size();
    std::vector<std::unique_ptr<PortProbe>> probes;
    for (const QByteArray& device : devices)
        probes.push_back(std::make_unique<PortProbe>(device, [&] {
            if (--pending == 0)
                loop.quit();
        }));
    for (auto& probe : probes)
        probe->start();
    if (pending > 0)
        loop.exec();
    QList<ProbeResult> results;
    for (const auto& probe : probes)
        results.append(probe->result());
    return results;
}

} // namespace kt9::ctl

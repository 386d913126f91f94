#include "LinkListener.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace kt9::ctl {

LinkListener::LinkListener(SessionSettings settings, QObject* parent)
    : QObject(parent), m_link(std::move(settings)) {
    connect(&m_link, &RouterLink::sessionEvent, this,
            [this](const SessionEvent& event) { heard(event); });
    connect(&m_link, &RouterLink::linkEvent, this,
            [this](const LinkEvent& event) { heard(event); });
    connect(&m_link, &RouterLink::changed, this, &LinkListener::changed);
}

bool LinkListener::open(const QByteArray& device, qint32 baud, bool autoSearch) {
    const PortEntry port = m_link.entryFor(QFile::decodeName(device));
    if (!m_link.open(port, autoSearch ? PortSpeed::automatic() : PortSpeed::at(baud))) {
        m_openError = QStringLiteral("Error opening %1: %2")
                          .arg(QString::fromLocal8Bit(device), m_link.reason());
        return false;
    }
    m_openError.clear();
    return true;
}

void LinkListener::heard(const SessionEvent& event) {
    if (const auto* arrived = std::get_if<ConfigurationArrived>(&event))
        m_events.records.append(arrived->record);
    else if (const auto* judged = std::get_if<SaveJudged>(&event))
        m_events.saves.append(judged->outcome);
    else if (const auto* firmware = std::get_if<FirmwareReported>(&event))
        m_events.firmware = firmware->version;
    else if (const auto* gaveUp = std::get_if<SearchGaveUp>(&event))
        m_events.gaveUp = gaveUp->report;
    else if (std::holds_alternative<ReadUnanswered>(event))
        m_events.readUnanswered = true;
    else if (std::holds_alternative<FramingErrorSeen>(event))
        ++m_events.framingErrors;
}

void LinkListener::heard(const LinkEvent& event) {
    if (const auto* speed = std::get_if<SpeedChangeFailed>(&event))
        m_events.portFailure =
            QStringLiteral("cannot set %1 baud: %2").arg(speed->baud).arg(speed->reason);
    else if (const auto* write = std::get_if<WriteFailed>(&event))
        m_events.portFailure = QStringLiteral("cannot write: %1").arg(write->reason);
    else if (const auto* dropped = std::get_if<OutputDropped>(&event))
        m_events.portFailure =
            QStringLiteral("the port is not taking output: %1 bytes not sent").arg(dropped->bytes);
    else if (std::holds_alternative<DeviceLost>(event)) {
        m_events.lost = true;
        m_events.portFailure = QStringLiteral("the device vanished");
    }
}

bool LinkListener::waitUntil(const std::function<bool()>& done,
                             std::optional<std::chrono::milliseconds> limit) {
    const auto finished = [&] { return done() || m_events.portFailure || !m_link.isOpen(); };
    if (finished())
        return done();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &LinkListener::changed, &loop, [&] {
        if (finished())
            loop.quit();
    });
    if (limit)
        deadline.start(*limit);
    loop.exec();
    return done();
}

} // namespace kt9::ctl

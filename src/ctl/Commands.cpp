#include "Commands.h"

#include "ConfigDiff.h"
#include "ConfigJson.h"
#include "ConfigText.h"
#include "Console.h"
#include "ExitStatus.h"
#include "FieldAssignments.h"
#include "PortEnumerator.h"
#include "RouterConnection.h"
#include "RouterFinder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <variant>

namespace kt9::ctl {

namespace {

using namespace std::chrono_literals;

// A restart takes the router a moment; a generous bound for its announcement.
constexpr std::chrono::milliseconds kRestartAnnouncementTimeout = 10s;

QString portName(const Invocation& invocation) {
    return invocation.portText;
}

QString allSpeeds() {
    QStringList names;
    for (const qint32 baud : RouterFinder::probeOrder())
        names << QString::number(baud);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return names.join(QStringLiteral(", "));
}

QString framingNote(const QList<qint32>& speeds) {
    if (speeds.isEmpty())
        return {};
    QStringList names;
    for (const qint32 baud : speeds)
        names << QString::number(baud);
    return QStringLiteral(" (framing errors seen at %1 baud)")
        .arg(names.join(QStringLiteral(", ")));
}

QString framingNote(int framingErrors, qint32 baud) {
    return framingErrors > 0 ? framingNote(QList<qint32>{baud}) : QString();
}

bool isConfigReply(const Reply& reply) {
    return reply.configuration && !reply.update && reply.record.has_value();
}

bool isUpdateReply(const Reply& reply) {
    return reply.update && reply.record.has_value();
}

// An open connection to the router of --port, at --baud or at the speed the
// search found (--auto).
class Session {
  public:
    explicit Session(const Invocation& invocation) : m_invocation(invocation) {}

    // Returns the exit status of a failure, or nothing when the port is open.
    [[nodiscard]] std::optional<int> open() {
        if (!m_invocation.device) {
            printError(QStringLiteral("%1: no port given; use --port PORT (kt9ctl ports lists "
                                      "them)")
                           .arg(m_invocation.command));
            return UsageError;
        }
        qint32 baud = m_invocation.baud;
        if (m_invocation.autoBaud) {
            RouterFinder finder;
            const ProbeResult found = finder.run({*m_invocation.device}).constFirst();
            if (!found.openError.isEmpty()) {
                printError(found.openError);
                return PortNotOpened;
            }
            if (!found.baud) {
                printError(QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
                               .arg(portName(m_invocation), allSpeeds(),
                                    framingNote(found.framingErrorSpeeds)));
                return NoRouter;
            }
            baud = *found.baud;
        }
        if (!m_connection.open(*m_invocation.device, baud)) {
            printError(m_connection.openError());
            return PortNotOpened;
        }
        return std::nullopt;
    }

    [[nodiscard]] RouterConnection& connection() { return m_connection; }

    // The router's configuration, or the exit status of a failure.
    [[nodiscard]] std::optional<ConfigRecord> readConfiguration(int* status) {
        const auto reply = m_connection.request(command::kGet, isConfigReply, m_invocation.timeout);
        if (reply)
            return reply->record;
        printError(noAnswer());
        *status = NoRouter;
        return std::nullopt;
    }

    [[nodiscard]] QString noAnswer() const {
        QString text = QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
                           .arg(portName(m_invocation))
                           .arg(m_connection.baudRate())
                           .arg(framingNote(m_connection.framingErrors(), m_connection.baudRate()));
        if (!m_invocation.autoBaud)
            text += QStringLiteral("; try --auto, or kt9ctl find");
        return text;
    }

    // Sends `wanted` with the save command and checks the router's update
    // reply against it field by field.
    [[nodiscard]] int saveAndVerify(ConfigRecord wanted) {
        wanted.extended = true; // the save command always carries all six bytes
        const SaveValues values{.rateIndex = wanted.rateIndex,
                                .rtsMask = wanted.rtsMask,
                                .dtrMask = wanted.dtrMask,
                                .listenMask = wanted.listenMask,
                                .stopBits = wanted.stopBits,
                                .isolated = wanted.isolated};
        const auto reply =
            m_connection.request(encodeSaveCommand(values), isUpdateReply, m_invocation.timeout);
        if (!reply) {
            printError(QStringLiteral("the configuration was sent, but the KT-9 on %1 did not "
                                      "confirm it within %2 ms; read it back with kt9ctl get")
                           .arg(portName(m_invocation))
                           .arg(m_invocation.timeout.count()));
            return NoRouter;
        }
        const QStringList differences = configDifferences(wanted, *reply->record);
        if (!differences.isEmpty()) {
            printError(QStringLiteral("the KT-9 on %1 did not store what was sent:\n  %2")
                           .arg(portName(m_invocation), differences.join(QStringLiteral("\n  "))));
            return NotStored;
        }
        printResult(
            QStringLiteral("Configuration updated: %1\n").arg(assignmentsText(*reply->record)));
        return Success;
    }

  private:
    const Invocation& m_invocation;
    RouterConnection m_connection;
};

QJsonObject portJson(const PortEntry& entry) {
    QJsonObject object{{QStringLiteral("name"), entry.name},
                       {QStringLiteral("device"), QString::fromLocal8Bit(entry.device)},
                       {QStringLiteral("usb"), entry.usb},
                       {QStringLiteral("extra"), entry.extra}};
    if (!entry.maker.isEmpty())
        object.insert(QStringLiteral("maker"), entry.maker);
    if (!entry.product.isEmpty())
        object.insert(QStringLiteral("product"), entry.product);
    if (!entry.serialNumber.isEmpty())
        object.insert(QStringLiteral("serialNumber"), entry.serialNumber);
    return object;
}

// Overlays a profile on what the router has: a short profile leaves the
// options it does not name as the router has them.
ConfigRecord overlay(const ConfigRecord& profile, ConfigRecord current) {
    current.rateIndex = profile.rateIndex;
    current.rtsMask = profile.rtsMask;
    current.dtrMask = profile.dtrMask;
    if (profile.extended) {
        current.listenMask = profile.listenMask;
        current.stopBits = profile.stopBits;
        current.isolated = profile.isolated;
    }
    return current;
}

// The configuration to save, made from the router's, or the exit status of
// a change that cannot be made (said on stderr).
using Wanted = std::variant<ConfigRecord, int>;

// Reads the router's configuration, makes the change the command asks for,
// and saves and checks it. Nothing is sent when the change cannot be made.
int changeConfiguration(const Invocation& invocation,
                        const std::function<Wanted(const ConfigRecord& current)>& change) {
    Session session(invocation);
    if (const auto failure = session.open())
        return *failure;
    int status = Success;
    const auto current = session.readConfiguration(&status);
    if (!current)
        return status;
    const Wanted wanted = change(*current);
    if (const int* refused = std::get_if<int>(&wanted))
        return *refused;
    const ConfigRecord& record = std::get<ConfigRecord>(wanted);
    if (const QString interlock = interlockProblem(*current, record); !interlock.isEmpty()) {
        printError(QStringLiteral("%1: %2; nothing was sent").arg(invocation.command, interlock));
        return UsageError;
    }
    return session.saveAndVerify(record);
}

} // namespace

QByteArray resolvePort(const QString& text) {
    if (!text.contains(u'/')) {
        PortEnumerator ports;
        ports.refresh();
        for (const PortEntry& entry : ports.entries())
            if (entry.name == text)
                return entry.device;
    }
    return QFile::encodeName(text);
}

int runPorts(const Invocation& invocation) {
    PortEnumerator ports;
    ports.refresh();
    if (invocation.json) {
        QJsonArray list;
        for (const PortEntry& entry : ports.entries())
            list.append(portJson(entry));
        printResult(QJsonDocument(list).toJson());
        return Success;
    }
    for (const PortEntry& entry : ports.entries()) {
        QStringList kinds;
        if (entry.usb)
            kinds << QStringLiteral("USB");
        if (entry.extra)
            kinds << QStringLiteral("KT9_EXTRA_PORTS");
        QString line =
            QStringLiteral("%1\t%2").arg(entry.name, QString::fromLocal8Bit(entry.device));
        if (!kinds.isEmpty())
            line += u'\t' + kinds.join(u',');
        if (!entry.identity().isEmpty())
            line += u'\t' + entry.identity();
        printResult(line + u'\n');
    }
    return Success;
}

int runFind(const Invocation& invocation) {
    QList<QByteArray> devices;
    QStringList names;
    if (!invocation.positional.isEmpty()) {
        for (const QString& port : invocation.positional) {
            devices << resolvePort(port);
            names << port;
        }
    } else {
        PortEnumerator ports;
        ports.refresh();
        for (const PortEntry& entry : ports.entries()) {
            if (entry.usb || entry.extra || invocation.all) {
                devices << entry.device;
                names << entry.name;
            }
        }
    }
    if (devices.isEmpty()) {
        printError(QStringLiteral("no USB serial adapter and no KT9_EXTRA_PORTS entry to search; "
                                  "name the port, or use --all for the built-in ones too"));
        return NoRouter;
    }

    RouterFinder finder;
    const QList<ProbeResult> results = finder.run(devices);
    QJsonArray found;
    int openFailures = 0;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ProbeResult& result = results[i];
        if (!result.openError.isEmpty()) {
            printError(result.openError);
            ++openFailures;
            continue;
        }
        if (!result.baud) {
            printError(QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
                           .arg(names[i], allSpeeds(), framingNote(result.framingErrorSpeeds)));
            continue;
        }
        found.append(
            QJsonObject{{QStringLiteral("port"), names[i]},
                        {QStringLiteral("device"), QString::fromLocal8Bit(result.device)},
                        {QStringLiteral("baud"), *result.baud},
                        {QStringLiteral("config"),
                         QJsonDocument::fromJson(profileDocument(*result.record)).object()}});
        if (!invocation.json)
            printResult(QStringLiteral("%1\t%2 baud\t%3 record\t%4\n")
                            .arg(names[i])
                            .arg(*result.baud)
                            .arg(result.record->extended ? QStringLiteral("extended")
                                                         : QStringLiteral("short"),
                                 assignmentsText(*result.record)));
    }
    if (invocation.json)
        printResult(QJsonDocument(found).toJson());
    if (!found.isEmpty())
        return Success;
    return openFailures == results.size() ? PortNotOpened : NoRouter;
}

int runGet(const Invocation& invocation) {
    Session session(invocation);
    if (const auto failure = session.open())
        return *failure;
    int status = Success;
    const auto record = session.readConfiguration(&status);
    if (!record)
        return status;
    printResult(invocation.json ? QString::fromUtf8(profileDocument(*record))
                                : configText(*record));
    return Success;
}

int runExport(const Invocation& invocation) {
    Invocation asJson = invocation;
    asJson.json = true;
    return runGet(asJson);
}

int runSet(const Invocation& invocation) {
    QString problem;
    const auto changes = parseFieldAssignments(invocation.positional, &problem);
    if (!changes) {
        printError(QStringLiteral("set: %1").arg(problem));
        return UsageError;
    }
    return changeConfiguration(invocation, [&](const ConfigRecord& current) -> Wanted {
        if (changes->needsExtendedRecord() && !current.extended) {
            printError(QStringLiteral("set: the KT-9 on %1 reports the short record, which has "
                                      "no listen-only, stop-bits or isolation option")
                           .arg(invocation.portText));
            return UsageError;
        }
        return changes->appliedTo(current);
    });
}

int runApply(const Invocation& invocation) {
    if (invocation.positional.size() != 1) {
        printError(QStringLiteral("apply: name one profile file (kt9ctl apply FILE --port PORT)"));
        return UsageError;
    }
    const QString path = invocation.positional.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("cannot read the profile %1: %2").arg(path, file.errorString()));
        return BadProfile;
    }
    ProfileError error;
    const auto profile = parseProfile(file.readAll(), &error);
    if (!profile) {
        printError(QStringLiteral("%1: %2; nothing was sent").arg(path, error.text()));
        return BadProfile;
    }
    return changeConfiguration(invocation, [&](const ConfigRecord& current) -> Wanted {
        return overlay(*profile, current);
    });
}

int runDefaults(const Invocation& invocation) {
    Session session(invocation);
    if (const auto failure = session.open())
        return *failure;
    const auto reply =
        session.connection().request(command::kDefaults, isUpdateReply, invocation.timeout);
    if (!reply) {
        printError(session.noAnswer());
        return NoRouter;
    }
    printResult(invocation.json ? QString::fromUtf8(profileDocument(*reply->record))
                                : configText(*reply->record));
    return Success;
}

int runRestart(const Invocation& invocation) {
    Session session(invocation);
    if (const auto failure = session.open())
        return *failure;
    RouterConnection& connection = session.connection();
    const qint32 baud = connection.baudRate();
    connection.send(command::kReset);
    // Releasing the port is part of a restart: the router expects the PC to
    // open it anew.
    connection.close();
    if (!invocation.waitAfter)
        return Success;
    if (!connection.open(*invocation.device, baud)) {
        printError(connection.openError());
        return PortNotOpened;
    }
    const auto timeout = std::max(invocation.timeout, kRestartAnnouncementTimeout);
    const auto announcement =
        connection.waitFor([](const Reply& reply) { return reply.version.has_value(); }, timeout);
    if (!announcement) {
        printError(QStringLiteral("the KT-9 on %1 did not announce itself within %2 s of the "
                                  "restart")
                       .arg(invocation.portText)
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
        return NoRouter;
    }
    printResult(QStringLiteral("Firmware: %1\n").arg(printableText(*announcement->version)));
    return Success;
}

} // namespace kt9::ctl

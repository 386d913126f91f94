#include "SearchReport.h"

#include "RouterWords.h"

namespace kt9 {

namespace {

QString attemptText(const SearchReport::Attempt& attempt) {
    if (attempt.answered)
        return QStringLiteral("the reply");
    if (attempt.framingErrors > 0)
        return attempt.framingErrors == 1
                   ? QStringLiteral("1 framing error")
                   : QStringLiteral("%1 framing errors").arg(attempt.framingErrors);
    if (attempt.bytes > 0)
        return QStringLiteral("%1 bytes without a reply").arg(attempt.bytes);
    return QStringLiteral("nothing");
}

// "19200, 57600": the speeds of the attempts that match.
template <typename Predicate>
QString speedsWhere(const QList<SearchReport::Attempt>& attempts, Predicate matches) {
    QStringList speeds;
    for (const SearchReport::Attempt& attempt : attempts)
        if (matches(attempt) && !speeds.contains(QString::number(attempt.baud)))
            speeds << QString::number(attempt.baud);
    return speeds.join(QStringLiteral(", "));
}

} // namespace

QStringList SearchReport::lines() const {
    QStringList out;
    for (const Attempt& attempt : attempts)
        out << QStringLiteral("%1: %2").arg(speedText(attempt.baud), attemptText(attempt));
    return out;
}

QString SearchReport::summary() const {
    if (const QString speeds = speedsWhere(attempts, [](const Attempt& a) { return a.answered; });
        !speeds.isEmpty())
        return QStringLiteral("a KT-9 answered at %1").arg(speeds);
    if (const QString speeds =
            speedsWhere(attempts, [](const Attempt& a) { return a.framingErrors > 0; });
        !speeds.isEmpty())
        return QStringLiteral("garbled replies at %1: a router on a noisy line, or a reply cut "
                              "short by a speed change")
            .arg(speeds);
    if (const QString speeds = speedsWhere(attempts, [](const Attempt& a) { return a.bytes > 0; });
        !speeds.isEmpty())
        return QStringLiteral("bytes but no reply at %1: another device, or a router at an "
                              "unexpected speed")
            .arg(speeds);
    return QStringLiteral("no answer at any speed: check the port and the cable");
}

QDebug operator<<(QDebug debug, const SearchReport::Attempt& attempt) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "Attempt(" << attempt.baud << " baud, " << attempt.bytes << " bytes, "
                    << attempt.framingErrors << " framing errors"
                    << (attempt.answered ? ", answered)" : ")");
    return debug;
}

} // namespace kt9

/*
 * Words what a search heard, from the attempts recorded in the report. verdict() puts one question
 * at a time to all attempts and summary() turns its answer into one line, while lines() describes
 * each attempt by itself through attemptText(). Nothing here changes the report, so it can be
 * asked at any point of a search.
 */
#include "SearchReport.h"

#include "RouterWords.h"

namespace kt9 {

namespace {

// The first check that holds hides the rest: 23 bytes with 2 framing errors read "2 framing
// errors".
QString attemptText(const SearchReport::Attempt& attempt) {
    if (attempt.answered)
        return QStringLiteral("the reply");
    if (attempt.speedNotSet)
        return QStringLiteral("the port could not be set to it");
    if (attempt.framingErrors > 0)
        return attempt.framingErrors == 1
                   ? QStringLiteral("1 framing error")
                   : QStringLiteral("%1 framing errors").arg(attempt.framingErrors);
    if (attempt.bytes > 0)
        return QStringLiteral("%1 bytes without a reply").arg(attempt.bytes);
    return QStringLiteral("nothing");
}

// A speed tried twice is listed once, at its first place: matches at 9600, 4800, 9600 give 9600,
// 4800. An empty result tells verdict() to go on to its next finding.
template <typename Predicate>
QList<qint32> speedsWhere(const QList<SearchReport::Attempt>& attempts, Predicate matches) {
    QList<qint32> speeds;
    for (const SearchReport::Attempt& attempt : attempts)
        if (matches(attempt) && !speeds.contains(attempt.baud))
            speeds << attempt.baud;
    return speeds;
}

} // namespace

SearchReport::Verdict SearchReport::verdict() const {
    using Attempt = SearchReport::Attempt;
    // The order is the ranking: one garbled attempt outweighs plain bytes at other speeds,
    // whichever came first. A refused speed ranks last here, but ahead of framing errors in
    // attemptText().
    const std::pair<Finding, bool (*)(const Attempt&)> findings[] = {
        {Finding::Answered, [](const Attempt& a) { return a.answered; }},
        {Finding::Garbled, [](const Attempt& a) { return a.framingErrors > 0; }},
        {Finding::BytesOnly, [](const Attempt& a) { return a.bytes > 0; }},
        {Finding::SpeedNotSet, [](const Attempt& a) { return a.speedNotSet; }},
    };
    for (const auto& [finding, matches] : findings)
        if (QList<qint32> speeds = speedsWhere(attempts, matches); !speeds.isEmpty())
            return {finding, speeds};
    // The default is Silence with no speeds, also when nothing was tried.
    return {};
}

QStringList SearchReport::lines() const {
    QStringList out;
    for (const Attempt& attempt : attempts)
        out << QStringLiteral("%1: %2").arg(speedText(attempt.baud), attemptText(attempt));
    return out;
}

QString SearchReport::summary() const {
    const Verdict found = verdict();
    QStringList names;
    for (const qint32 baud : found.speeds)
        names << QString::number(baud);
    const QString speeds = names.join(QStringLiteral(", "));
    switch (found.finding) {
    case Finding::Answered:
        return QStringLiteral("a KT-9 answered at %1").arg(speeds);
    case Finding::Garbled:
        return QStringLiteral("garbled replies at %1: a router on a noisy line, or a reply cut "
                              "short by a speed change")
            .arg(speeds);
    case Finding::BytesOnly:
        return QStringLiteral("bytes but no reply at %1: another device, or a router at an "
                              "unexpected speed")
            .arg(speeds);
    case Finding::SpeedNotSet:
        return QStringLiteral("the port could not be set to %1 baud").arg(speeds);
    case Finding::Silence:
        break;
    }
    return QStringLiteral("no answer at any speed: check the port and the cable");
}

QDebug operator<<(QDebug debug, const SearchReport::Attempt& attempt) {
    // Restores the caller's spacing on return, which nospace() would otherwise leave changed.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Attempt(" << attempt.baud << " baud, " << attempt.bytes << " bytes, "
                    << attempt.framingErrors << " framing errors"
                    << (attempt.answered ? ", answered)" : ")");
    return debug;
}

} // namespace kt9

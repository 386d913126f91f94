#include "IsolationRule.h"

namespace kt9 {

namespace {
// What the record asks of COM3 once the rule is met for a record shown: the
// listen-only bit it keeps while isolated.
bool listensWhileIsolated(const ConfigRecord& record) {
    if (!record.extended)
        return false;
    const bool listening = (record.listenMask & Com3Bit) != 0;
    const Com3Listen shown = com3Listen(record.isolated, listening, IsolationCaller::RecordShown);
    return shown.on && !shown.available;
}
} // namespace

QString isolationProblem(const ConfigRecord& current, const ConfigRecord& wanted) {
    if (!listensWhileIsolated(wanted) || listensWhileIsolated(current))
        return {};
    return QStringLiteral("COM3 cannot listen only while it is isolated");
}

} // namespace kt9

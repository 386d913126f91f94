#include "IsolationRule.h"

namespace kt9 {

namespace {
bool listensWhileIsolated(const ConfigRecord& record) {
    return record.extended && record.isolated && (record.listenMask & Com3Bit);
}
} // namespace

QString isolationProblem(const ConfigRecord& current, const ConfigRecord& wanted) {
    if (!listensWhileIsolated(wanted) || listensWhileIsolated(current))
        return {};
    return QStringLiteral("COM3 cannot listen only while it is isolated");
}

} // namespace kt9

#include "ConfigDiff.h"

#include "RouterWords.h"

namespace kt9 {

namespace {

void compareMask(QStringList& out, const char* option, quint8 sent, quint8 reported) {
    for (size_t port = 0; port < kPortBits.size(); ++port) {
        const bool was = sent & kPortBits[port];
        const bool is = reported & kPortBits[port];
        if (was != is)
            out << QStringLiteral("%1 %2: sent %3, router has %4")
                       .arg(QLatin1String(kPortNames[port]), QLatin1String(option), onOff(was),
                            onOff(is));
    }
}

} // namespace

QStringList configDifferences(const ConfigRecord& sent, const ConfigRecord& reported) {
    QStringList out;
    if (sent.rateIndex != reported.rateIndex)
        out << QStringLiteral("baud rate: sent %1, router has %2")
                   .arg(rateText(sent.rateIndex), rateText(reported.rateIndex));
    compareMask(out, "RTS", sent.rtsMask, reported.rtsMask);
    compareMask(out, "DTR", sent.dtrMask, reported.dtrMask);
    if (!reported.extended)
        return out;
    compareMask(out, "Listen only", sent.listenMask, reported.listenMask);
    if (sent.stopBits != reported.stopBits)
        out << QStringLiteral("stop bits: sent %1, router has %2")
                   .arg(stopBitsText(sent.stopBits), stopBitsText(reported.stopBits));
    if (sent.isolated != reported.isolated)
        out << QStringLiteral("COM3 isolated: sent %1, router has %2")
                   .arg(onOff(sent.isolated), onOff(reported.isolated));
    return out;
}

} // namespace kt9

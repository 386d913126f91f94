#include "ConfigDiff.h"

#include "RouterWords.h"

namespace kt9 {

namespace {

void compareMask(QStringList& out, const DifferenceWords& words, const char* option, quint8 sent,
                 quint8 reported) {
    for (size_t port = 0; port < kPortBits.size(); ++port) {
        const bool was = sent & kPortBits[port];
        const bool is = reported & kPortBits[port];
        if (was != is)
            out << QStringLiteral("%1 %2: %3 %4, %5 %6")
                       .arg(QLatin1String(kPortNames[port]), QLatin1String(option), words.sent,
                            onOff(was), words.reported, onOff(is));
    }
}

} // namespace

QStringList configDifferences(const ConfigRecord& sent, const ConfigRecord& reported,
                              const DifferenceWords& words) {
    QStringList out;
    if (sent.rateIndex != reported.rateIndex)
        out << QStringLiteral("baud rate: %1 %2, %3 %4")
                   .arg(words.sent, rateText(sent.rateIndex), words.reported,
                        rateText(reported.rateIndex));
    compareMask(out, words, "RTS", sent.rtsMask, reported.rtsMask);
    compareMask(out, words, "DTR", sent.dtrMask, reported.dtrMask);
    if (!reported.extended)
        return out;
    compareMask(out, words, "Listen only", sent.listenMask, reported.listenMask);
    if (sent.stopBits != reported.stopBits)
        out << QStringLiteral("stop bits: %1 %2, %3 %4")
                   .arg(words.sent, stopBitsText(sent.stopBits), words.reported,
                        stopBitsText(reported.stopBits));
    if (sent.isolated != reported.isolated)
        out << QStringLiteral("COM3 isolated: %1 %2, %3 %4")
                   .arg(words.sent, onOff(sent.isolated), words.reported, onOff(reported.isolated));
    return out;
}

} // namespace kt9

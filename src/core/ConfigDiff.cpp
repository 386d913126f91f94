#include "ConfigDiff.h"

#include "RouterWords.h"

namespace kt9 {

namespace {

void compareMask(ConfigDifferences& out, ConfigOption option, quint8 sent, quint8 reported) {
    for (size_t port = 0; port < kPortBits.size(); ++port) {
        const bool was = sent & kPortBits[port];
        const bool is = reported & kPortBits[port];
        if (was != is)
            out.append({option, int(port), quint8(was), quint8(is)});
    }
}

// The English names of the options each port has.
QLatin1String portOptionName(ConfigOption option) {
    switch (option) {
    case ConfigOption::Rts:
        return QLatin1String("RTS");
    case ConfigOption::Dtr:
        return QLatin1String("DTR");
    case ConfigOption::ListenOnly:
        return QLatin1String("Listen only");
    case ConfigOption::BaudRate:
    case ConfigOption::StopBits:
    case ConfigOption::Isolated:
        break;
    }
    return QLatin1String("?");
}

} // namespace

ConfigDifferences configDifferences(const ConfigRecord& sent, const ConfigRecord& reported) {
    ConfigDifferences out;
    if (sent.rateIndex != reported.rateIndex)
        out.append({ConfigOption::BaudRate, std::nullopt, sent.rateIndex, reported.rateIndex});
    compareMask(out, ConfigOption::Rts, sent.rtsMask, reported.rtsMask);
    compareMask(out, ConfigOption::Dtr, sent.dtrMask, reported.dtrMask);
    if (!reported.extended)
        return out;
    compareMask(out, ConfigOption::ListenOnly, sent.listenMask, reported.listenMask);
    if (sent.stopBits != reported.stopBits)
        out.append({ConfigOption::StopBits, std::nullopt, sent.stopBits, reported.stopBits});
    if (sent.isolated != reported.isolated)
        out.append({ConfigOption::Isolated, std::nullopt, quint8(sent.isolated),
                    quint8(reported.isolated)});
    return out;
}

QString differenceText(const ConfigDifference& difference, const DifferenceWords& words) {
    const auto sides = [&](const QString& sent, const QString& kept) {
        return QStringLiteral("%1 %2, %3 %4").arg(words.sent, sent, words.reported, kept);
    };
    switch (difference.option) {
    case ConfigOption::BaudRate:
        return QStringLiteral("baud rate: ") +
               sides(rateText(difference.sent), rateText(difference.kept));
    case ConfigOption::StopBits:
        return QStringLiteral("stop bits: ") +
               sides(stopBitsText(difference.sent), stopBitsText(difference.kept));
    case ConfigOption::Isolated:
        return QStringLiteral("COM3 isolated: ") +
               sides(onOff(difference.sent), onOff(difference.kept));
    case ConfigOption::Rts:
    case ConfigOption::Dtr:
    case ConfigOption::ListenOnly:
        break;
    }
    const int port = difference.port.value_or(-1);
    const QLatin1String portName(port >= 0 && size_t(port) < kPortNames.size() ? kPortNames[port]
                                                                               : "?");
    return QStringLiteral("%1 %2: ").arg(portName, portOptionName(difference.option)) +
           sides(onOff(difference.sent), onOff(difference.kept));
}

QStringList differenceTexts(const ConfigDifferences& differences, const DifferenceWords& words) {
    QStringList texts;
    for (const ConfigDifference& difference : differences)
        texts << differenceText(difference, words);
    return texts;
}

QDebug operator<<(QDebug debug, const ConfigDifference& difference) {
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "ConfigDifference(" << differenceText(difference) << ')';
    return debug;
}

} // namespace kt9

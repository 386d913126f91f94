/*
 * Compares two router configuration records and puts the result into English. configDifferences
 * and optionsBeyondRecord build a list of facts, with the per-port masks going through
 * compareMask. The text functions then join an option's label from optionLabel to its values from
 * valueText. Nothing here keeps state between calls, and an empty list means no difference was
 * found.
 */
#include "ConfigDiff.h"

#include "RouterWords.h"

namespace kt9 {

namespace {

// Appends one entry for each port whose bit differs, in port order, storing 0 or 1 rather than the
// mask bit. If sent has only port 0's bit set and reported only port 1's, the result is port 0
// with 1 against 0, then port 1 with 0 against 1.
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
        // optionLabel words these three itself and returns before it would call here.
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
    // For a short record the comparison ends with the rate, RTS and DTR; whatever its other fields
    // hold is not read.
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

namespace {

// "baud rate", "COM3 isolated", "COM2 RTS".
QString optionLabel(const ConfigDifference& difference) {
    switch (difference.option) {
    case ConfigOption::BaudRate:
        return QStringLiteral("baud rate");
    case ConfigOption::StopBits:
        return QStringLiteral("stop bits");
    case ConfigOption::Isolated:
        return QStringLiteral("COM3 isolated");
    case ConfigOption::Rts:
    case ConfigOption::Dtr:
    case ConfigOption::ListenOnly:
        break;
    }
    const int port = difference.port.value_or(-1);
    // A missing or out-of-range port is shown as "?" instead of indexing outside kPortNames.
    const QLatin1String portName(port >= 0 && size_t(port) < kPortNames.size() ? kPortNames[port]
                                                                               : "?");
    return QStringLiteral("%1 %2").arg(portName, portOptionName(difference.option));
}

// One side's value of the option in English.
QString valueText(ConfigOption option, quint8 value) {
    switch (option) {
    case ConfigOption::BaudRate:
        return rateText(value);
    case ConfigOption::StopBits:
        return stopBitsText(value);
    case ConfigOption::Rts:
    case ConfigOption::Dtr:
    case ConfigOption::ListenOnly:
    case ConfigOption::Isolated:
        break;
    }
    // These options are stored as 0 or 1, not as an index, so they share the on/off wording.
    return onOff(value != 0);
}

} // namespace

QString differenceText(const ConfigDifference& difference, const DifferenceWords& words) {
    // Passing all the arguments in one call fills the markers in a single pass, so a percent sign
    // in the caller's words is not taken for a marker.
    return QStringLiteral("%1: %2 %3, %4 %5")
        .arg(optionLabel(difference), words.sent, valueText(difference.option, difference.sent),
             words.reported, valueText(difference.option, difference.kept));
}

// An ASCII arrow: a Windows console in its legacy code page prints "?" for
// any other.
QString changeText(const ConfigDifference& difference) {
    return QStringLiteral("%1: %2 -> %3")
        .arg(optionLabel(difference), valueText(difference.option, difference.sent),
             valueText(difference.option, difference.kept));
}

// Leaves out kept, which in a list from optionsBeyondRecord is only the assumed default.
QString settingText(const ConfigDifference& difference) {
    return QStringLiteral("%1: %2").arg(optionLabel(difference),
                                        valueText(difference.option, difference.sent));
}

QStringList differenceTexts(const ConfigDifferences& differences, const DifferenceWords& words) {
    QStringList texts;
    for (const ConfigDifference& difference : differences)
        texts << differenceText(difference, words);
    return texts;
}

// With a short current, and a wanted record whose listenMask is 0, stopBits 1 and isolated true,
// the list holds StopBits 1 against 0, then Isolated 1 against 0.
ConfigDifferences optionsBeyondRecord(const ConfigRecord& current, const ConfigRecord& wanted) {
    ConfigDifferences beyond;
    if (current.extended)
        return beyond;
    // Against what a router without these options works with.
    compareMask(beyond, ConfigOption::ListenOnly, wanted.listenMask, 0);
    if (wanted.stopBits != 0)
        beyond.append({ConfigOption::StopBits, std::nullopt, wanted.stopBits, 0});
    if (wanted.isolated)
        beyond.append({ConfigOption::Isolated, std::nullopt, 1, 0});
    return beyond;
}

QDebug operator<<(QDebug debug, const ConfigDifference& difference) {
    // nospace and noquote change the stream the caller goes on using; the saver restores its
    // settings on return.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "ConfigDifference(" << differenceText(difference) << ')';
    return debug;
}

} // namespace kt9

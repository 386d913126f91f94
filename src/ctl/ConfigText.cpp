/*
 * Turns a configuration record into text, either as one line of assignments or as a multi-line
 * summary with a table of ports. Both forms look up the rate index and stop-bits value and show a
 * substitute when the value is unknown, so an odd record still prints. Both also check whether the
 * record is extended before they show the listen-only, stop-bits and isolation options, because a
 * short record does not report them.
 */
#include "ConfigText.h"

#include "RouterWords.h"

namespace kt9::ctl {

namespace {

// Only bits inside kAllPortsMask count: a mask with nothing but other bits gives "none", and extra
// bits beside a full set still give "all".
QString portListText(quint8 mask) {
    if ((mask & kAllPortsMask) == 0)
        return QStringLiteral("none");
    if ((mask & kAllPortsMask) == kAllPortsMask)
        return QStringLiteral("all");
    QStringList ports;
    // kPortNames and kPortBits are parallel arrays, so one index must mean the same port in both.
    // Names come out in that order, in lower case as in "listen=usb".
    for (size_t port = 0; port < kPortNames.size(); ++port)
        if (mask & kPortBits[port])
            ports << QString::fromLatin1(kPortNames[port]).toLower();
    return ports.join(u',');
}

// "9600 baud", or "unknown (rate index 7)".
QString rateLine(quint8 rateIndex) {
    const auto speed = speedOf(rateIndex);
    return speed ? speedText(*speed) : QStringLiteral("unknown (rate index %1)").arg(rateIndex);
}

} // namespace

QString assignmentsText(const ConfigRecord& record) {
    const auto speed = speedOf(record.rateIndex);
    QStringList fields;
    fields << QStringLiteral("rate=%1").arg(speed ? QString::number(*speed) : QStringLiteral("?"))
           << QStringLiteral("rts=%1").arg(portListText(record.rtsMask))
           << QStringLiteral("dtr=%1").arg(portListText(record.dtrMask));
    // A short record leaves these fields out instead of showing values the router never reported.
    // Stop bits are held one lower than they are written: 0 gives "1", 1 gives "2", and anything
    // higher gives "?".
    if (record.extended)
        fields << QStringLiteral("listen=%1").arg(portListText(record.listenMask))
               << QStringLiteral("stop-bits=%1")
                      .arg(record.stopBits < 2 ? QString::number(record.stopBits + 1)
                                               : QStringLiteral("?"))
               << QStringLiteral("isolated=%1").arg(record.isolated ? "yes" : "no");
    return fields.join(u' ');
}

QString configText(const ConfigRecord& record) {
    QString text;
    text += QStringLiteral("Speed:      %1\n").arg(rateLine(record.rateIndex));
    if (record.extended) {
        // The same offset by one as in the one-line form, but an unknown value is shown raw: 2
        // gives "unknown (2)".
        const QString stopBits = record.stopBits < 2
                                     ? QString::number(record.stopBits + 1)
                                     : QStringLiteral("unknown (%1)").arg(record.stopBits);
        text += QStringLiteral("Stop bits:  %1\n").arg(stopBits);
        text +=
            QStringLiteral("COM3:       %1\n")
                .arg(record.isolated ? QStringLiteral("isolated") : QStringLiteral("not isolated"));
        text += QStringLiteral("Record:     extended\n");
    } else {
        text += QStringLiteral("Record:     short (no listen-only, stop bits or isolation "
                               "reported)\n");
    }
    text += QStringLiteral("\nPort  RTS  DTR%1\n")
                .arg(record.extended ? QStringLiteral("  Listen only") : QString());
    for (size_t port = 0; port < kPortNames.size(); ++port) {
        const quint8 bit = kPortBits[port];
        // Negative widths align to the left. The widths 4, 3 and 3 with two spaces between them
        // match the "Port  RTS  DTR" heading, so a change to one needs a change to the other.
        QString row = QStringLiteral("%1  %2  %3")
                          .arg(QLatin1String(kPortNames[port]), -4)
                          .arg(onOff(record.rtsMask & bit), -3)
                          .arg(onOff(record.dtrMask & bit), -3);
        if (record.extended)
            row += QStringLiteral("  %1").arg(onOff(record.listenMask & bit));
        // Drops the padding after the last column, such as the space after "on" under DTR in a
        // short record. The row starts with the port name, so the columns do not shift.
        text += row.trimmed() + u'\n';
    }
    return text;
}

} // namespace kt9::ctl

/*
 * Turns FIELD=VALUE words into a set of optional changes and lays them over a configuration
 * record. parseFieldAssignments splits each word, checks the field name, refuses a repeat and
 * hands the value to the parser for its kind; the first fault ends the whole parse. A field that
 * was not named stays an empty optional, so appliedTo can tell "not mentioned" from a real zero
 * such as rts=none.
 */
#include "FieldAssignments.h"

#include "RecordOverlay.h"
#include "RouterWords.h"

namespace kt9::ctl {

namespace {

QStringList fieldNames() {
    QStringList names;
    for (const char* name : kFieldNames)
        names << QLatin1String(name);
    return names;
}

// Each item ORs in its port's bit, so "usb,com2" sets two bits and a name given twice does no
// harm. One unknown item refuses the whole list. That covers an empty item, as after a trailing
// comma, and "none" or "all" inside a longer list, since those two count only as the entire value.
std::optional<quint8> parsePortList(const QString& value) {
    const QString lower = value.trimmed().toLower();
    if (lower == QLatin1String("none"))
        return quint8(0);
    if (lower == QLatin1String("all"))
        return kAllPortsMask;
    quint8 mask = 0;
    for (const QString& item : lower.split(u',')) {
        bool known = false;
        for (size_t port = 0; port < kPortNames.size(); ++port) {
            if (item.trimmed() == QString::fromLatin1(kPortNames[port]).toLower()) {
                mask |= kPortBits[port];
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
    }
    return mask;
}

std::optional<bool> parseYesNo(const QString& value) {
    const QString lower = value.trimmed().toLower();
    for (const char* yes : {"yes", "on", "true", "1"})
        if (lower == QLatin1String(yes))
            return true;
    for (const char* no : {"no", "off", "false", "0"})
        if (lower == QLatin1String(no))
            return false;
    return std::nullopt;
}

} // namespace

ConfigRecord FieldChanges::appliedTo(const ConfigRecord& current) const {
    ConfigRecord named;
    RecordFields fields = 0;
    // Copies a value and sets its field bit in one step, so the bits passed to overlaid() match
    // the values present. A zero mask or `false` is still taken, because the test is on the
    // optional and not on its content.
    const auto take = [&fields](auto& into, const auto& value, RecordField field) {
        if (value) {
            into = *value;
            fields |= RecordFields(field);
        }
    };
    take(named.rateIndex, rateIndex, RecordField::Rate);
    take(named.rtsMask, rtsMask, RecordField::Rts);
    take(named.dtrMask, dtrMask, RecordField::Dtr);
    take(named.listenMask, listenMask, RecordField::Listen);
    take(named.stopBits, stopBits, RecordField::StopBits);
    take(named.isolated, isolated, RecordField::Isolated);
    return overlaid(current, named, fields);
}

std::optional<FieldChanges> parseFieldAssignments(const QStringList& assignments, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const QString portListHelp =
        QStringLiteral("a list of usb, com1, com2, com3 separated by commas, or none, or all");

    FieldChanges changes;
    QStringList seen;
    for (const QString& assignment : assignments) {
        const qsizetype equals = assignment.indexOf(u'=');
        // Catches both a missing '=' (-1) and an empty name (0), so "=5" is refused. The split is
        // at the first '='; a later one stays in the value.
        if (equals <= 0)
            return fail(QStringLiteral("\"%1\" is not FIELD=VALUE").arg(assignment));
        const QString field = assignment.first(equals).trimmed().toLower();
        const QString value = assignment.sliced(equals + 1);
        if (!fieldNames().contains(field))
            return fail(QStringLiteral("unknown field \"%1\"; the fields are %2")
                            .arg(field, fieldNames().join(QStringLiteral(", "))));
        // The name is already trimmed and in lower case here, so "RTS=usb" and "rts=com1" count as
        // the same field.
        if (seen.contains(field))
            return fail(QStringLiteral("%1 is given twice").arg(field));
        seen << field;

        if (field == QLatin1String("rate")) {
            bool ok = false;
            const qint64 baud = value.trimmed().toLongLong(&ok);
            const auto index = ok ? rateIndexOf(baud) : std::nullopt;
            if (!index)
                return fail(
                    QStringLiteral("rate: \"%1\" is not one of %2").arg(value, speedList()));
            changes.rateIndex = index;
        } else if (field == QLatin1String("stop-bits")) {
            const QString bits = value.trimmed();
            if (bits != QLatin1String("1") && bits != QLatin1String("2"))
                return fail(QStringLiteral("stop-bits: \"%1\" is not 1 or 2").arg(value));
            // The record holds 0 for one stop bit and 1 for two, so "2" is stored as 1.
            changes.stopBits = quint8(bits == QLatin1String("2") ? 1 : 0);
        } else if (field == QLatin1String("isolated")) {
            const auto isolated = parseYesNo(value);
            if (!isolated)
                return fail(QStringLiteral("isolated: \"%1\" is not yes or no").arg(value));
            changes.isolated = isolated;
        } else {
            // What is left takes a port list. The last `else` below stores under listen, so a name
            // added to kFieldNames needs its own branch or its value lands in listenMask.
            const auto mask = parsePortList(value);
            if (!mask)
                return fail(QStringLiteral("%1: \"%2\" is not %3").arg(field, value, portListHelp));
            if (field == QLatin1String("rts"))
                changes.rtsMask = mask;
            else if (field == QLatin1String("dtr"))
                changes.dtrMask = mask;
            else
                changes.listenMask = mask;
        }
    }
    if (assignments.isEmpty())
        return fail(QStringLiteral("nothing to change: give at least one FIELD=VALUE"));
    return changes;
}

} // namespace kt9::ctl

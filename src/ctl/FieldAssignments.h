#pragma once

#include "Protocol.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kt9::ctl {

// The changes asked for on the command line of `kt9ctl set`, each field at
// most once: rate=19200, rts=usb,com2, dtr=none, listen=com1|all,
// stop-bits=1|2, isolated=yes|no. A port list names the ports whose option
// is to be on; the others are turned off.
struct FieldChanges {
    std::optional<quint8> rateIndex;
    std::optional<quint8> rtsMask;
    std::optional<quint8> dtrMask;
    std::optional<quint8> listenMask;
    std::optional<quint8> stopBits; // the record's value: 0 for one stop bit
    std::optional<bool> isolated;

    // A change of a field that only the extended record carries.
    [[nodiscard]] bool needsExtendedRecord() const { return listenMask || stopBits || isolated; }
    // `current` with these changes made.
    [[nodiscard]] ConfigRecord appliedTo(const ConfigRecord& current) const;
};

// Reads the assignments; on failure returns nothing and says why in `error`,
// naming the field.
[[nodiscard]] std::optional<FieldChanges> parseFieldAssignments(const QStringList& assignments,
                                                                QString* error);

} // namespace kt9::ctl

#include "DeviceIdentity.h"

#include "PortEnumerator.h"

#include <algorithm>

namespace kt9 {

namespace {

// Four lowercase hex digits, as lsusb and sysfs write USB ids.
QString usbId(quint16 id) {
    constexpr int kDigits = 4;
    constexpr int kHex = 16;
    return QStringLiteral("%1").arg(id, kDigits, kHex, QLatin1Char('0'));
}

// Where Linux keeps its pseudo-terminals' device nodes.
constexpr char kPseudoTerminalDir[] = "/dev/pts/";
// The interface of a single-port adapter: not worth a word in a description.
constexpr char kFirstInterface[] = "1.0";

bool sameModelAndPort(const PortEntry& a, const PortEntry& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId &&
           a.usbInterface == b.usbInterface;
}

} // namespace

DeviceIdentity DeviceIdentity::of(const PortEntry& entry, const QList<PortEntry>& present) {
    DeviceIdentity identity;
    if (entry.device.isEmpty())
        return identity;
    const bool usbIds = entry.vendorId != 0 || entry.productId != 0;
    if (!entry.usb && !usbIds) {
        identity.m_kind = Kind::Path;
        identity.m_path = entry.device;
        return identity;
    }
    identity.m_kind = Kind::Unknown;
    identity.m_vendorId = entry.vendorId;
    identity.m_productId = entry.productId;
    identity.m_serialNumber = entry.serialNumber;
    identity.m_usbInterface = entry.usbInterface;
    if (!usbIds)
        return identity; // a ttyUSB whose adapter could not be read: its name is all there is
    const auto sharedBy = [&](const auto& same) {
        return std::any_of(present.begin(), present.end(), [&](const PortEntry& other) {
            return other.device != entry.device && sameModelAndPort(other, entry) && same(other);
        });
    };
    // Without a serial number, any other unit of the model would pass for this one.
    if (!entry.serialNumber.isEmpty() && !sharedBy([&](const PortEntry& other) {
            return other.serialNumber == entry.serialNumber;
        })) {
        identity.m_kind = Kind::UsbSerial;
        return identity;
    }
    // Two ports of one adapter that share an interface share the socket too.
    if (!entry.usbSocket.isEmpty()) {
        if (!sharedBy([&](const PortEntry& other) { return other.usbSocket == entry.usbSocket; })) {
            identity.m_kind = Kind::UsbSocket;
            identity.m_usbSocket = entry.usbSocket;
        }
        return identity;
    }
    // No socket known (Windows): alone, the model tells it apart.
    if (!sharedBy([&](const PortEntry& other) { return other.serialNumber == entry.serialNumber; }))
        identity.m_kind = Kind::UsbModel;
    return identity;
}

bool DeviceIdentity::matches(const PortEntry& entry) const {
    const auto sameAdapter = [&] {
        return entry.vendorId == m_vendorId && entry.productId == m_productId &&
               entry.usbInterface == m_usbInterface && entry.serialNumber == m_serialNumber;
    };
    switch (m_kind) {
    case Kind::UsbSerial:
    case Kind::UsbModel:
        return sameAdapter();
    case Kind::UsbSocket:
        // The serial number too: an adapter there that reports another one,
        // or one where there was none, is another unit.
        return sameAdapter() && entry.usbSocket == m_usbSocket;
    case Kind::Path:
        return entry.device == m_path;
    case Kind::None:
    case Kind::Unknown:
        break;
    }
    return false;
}

bool DeviceIdentity::isTwin(const PortEntry& entry) const {
    switch (m_kind) {
    case Kind::UsbSerial:
    case Kind::UsbSocket:
    case Kind::UsbModel:
    case Kind::Unknown:
        return (entry.vendorId != 0 || entry.productId != 0) && entry.vendorId == m_vendorId &&
               entry.productId == m_productId && entry.usbInterface == m_usbInterface &&
               entry.serialNumber == m_serialNumber;
    case Kind::Path:
    case Kind::None:
        break;
    }
    return false;
}

namespace {

// How much a kind asks of a device of one model: each asks all that the one
// before it does, and more.
int strictness(DeviceIdentity::Kind kind) {
    switch (kind) {
    case DeviceIdentity::Kind::UsbModel:
        return 1;
    case DeviceIdentity::Kind::UsbSerial:
        return 2;
    case DeviceIdentity::Kind::UsbSocket:
        return 3;
    case DeviceIdentity::Kind::Unknown:
        return 4; // nothing passes
    case DeviceIdentity::Kind::None:
    case DeviceIdentity::Kind::Path:
        break;
    }
    return 0;
}

} // namespace

DeviceIdentity DeviceIdentity::narrowedBy(const PortEntry& entry,
                                          const QList<PortEntry>& present) const {
    if (m_kind == Kind::None || m_kind == Kind::Path || !isTwin(entry))
        return *this;
    const DeviceIdentity now = of(entry, present);
    return strictness(now.m_kind) > strictness(m_kind) ? now : *this;
}

DeviceIdentity::Match DeviceIdentity::lookup(const QList<PortEntry>& entries) const {
    Match match;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!matches(entries.at(i)))
            continue;
        if (match.result == Lookup::Found)
            return {Lookup::Ambiguous, -1};
        match = {Lookup::Found, i};
    }
    return match;
}

bool DeviceIdentity::canComeBack() const {
    switch (m_kind) {
    case Kind::UsbSerial:
    case Kind::UsbSocket:
    case Kind::UsbModel:
        return true;
    case Kind::Path:
        return !m_path.startsWith(kPseudoTerminalDir);
    case Kind::None:
    case Kind::Unknown:
        break;
    }
    return false;
}

QString DeviceIdentity::describe() const {
    if (m_kind == Kind::None)
        return {};
    if (m_kind == Kind::Path)
        return PortEnumerator::displayName(m_path);
    QString text = usbId(m_vendorId) + QLatin1Char(':') + usbId(m_productId);
    if (!m_serialNumber.isEmpty())
        text += QStringLiteral(" serial ") + m_serialNumber;
    if (!m_usbInterface.isEmpty() && m_usbInterface != QLatin1String(kFirstInterface))
        text += QStringLiteral(" interface ") + m_usbInterface;
    if (m_kind == Kind::UsbSocket)
        text += QStringLiteral(" at USB socket ") + m_usbSocket;
    else if (m_kind == Kind::Unknown)
        text += QStringLiteral(", not told apart from its twin");
    return text;
}

QDebug operator<<(QDebug debug, const DeviceIdentity& identity) {
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "DeviceIdentity(";
    if (!identity.isNull())
        debug << identity.describe();
    return debug << ')';
}

QDebug operator<<(QDebug debug, DeviceIdentity::Lookup lookup) {
    const QDebugStateSaver saver(debug);
    switch (lookup) {
    case DeviceIdentity::Lookup::Found:
        return debug.noquote() << "Found";
    case DeviceIdentity::Lookup::Absent:
        return debug.noquote() << "Absent";
    case DeviceIdentity::Lookup::Ambiguous:
        return debug.noquote() << "Ambiguous";
    }
    return debug;
}

} // namespace kt9

#include "DeviceIdentity.h"

#include "PortEnumerator.h"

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

} // namespace

DeviceIdentity DeviceIdentity::of(const PortEntry& entry) {
    DeviceIdentity identity;
    // Without a serial number, two adapters of one model share their ids:
    // the ids alone would take one for the other.
    const bool usbIds = entry.vendorId != 0 || entry.productId != 0;
    if (usbIds && !entry.serialNumber.isEmpty()) {
        identity.m_kind = Kind::UsbSerial;
        identity.m_vendorId = entry.vendorId;
        identity.m_productId = entry.productId;
        identity.m_serialNumber = entry.serialNumber;
    } else if (!entry.byIdPath.isEmpty()) {
        identity.m_kind = Kind::ById;
        identity.m_byIdPath = entry.byIdPath;
    } else if (!entry.device.isEmpty()) {
        identity.m_kind = Kind::Path;
        identity.m_path = entry.device;
    }
    return identity;
}

bool DeviceIdentity::matches(const PortEntry& entry) const {
    switch (m_kind) {
    case Kind::UsbSerial:
        return entry.vendorId == m_vendorId && entry.productId == m_productId &&
               entry.serialNumber == m_serialNumber;
    case Kind::ById:
        return entry.byIdPath == m_byIdPath;
    case Kind::Path:
        return entry.device == m_path;
    case Kind::None:
        break;
    }
    return false;
}

bool DeviceIdentity::canComeBack() const {
    switch (m_kind) {
    case Kind::UsbSerial:
    case Kind::ById:
        return true;
    case Kind::Path:
        return !m_path.startsWith(kPseudoTerminalDir);
    case Kind::None:
        break;
    }
    return false;
}

QString DeviceIdentity::describe() const {
    switch (m_kind) {
    case Kind::UsbSerial:
        return QStringLiteral("%1:%2 serial %3")
            .arg(usbId(m_vendorId), usbId(m_productId), m_serialNumber);
    case Kind::ById:
        return m_byIdPath;
    case Kind::Path:
        return PortEnumerator::displayName(m_path);
    case Kind::None:
        break;
    }
    return {};
}

QDebug operator<<(QDebug debug, const DeviceIdentity& identity) {
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "DeviceIdentity(";
    if (!identity.isNull())
        debug << identity.describe();
    return debug << ')';
}

} // namespace kt9

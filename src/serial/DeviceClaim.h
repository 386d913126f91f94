#pragma once

#include "PortDiagnosis.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QSerialPort;

namespace kt9 {

// Opening a serial device for this program alone, and saying why it cannot
// be. One implementation per system: on Linux the device is examined before
// it is opened (a FIFO would block, a file is no port), opened under its
// canonical path, checked for other holders and locked; on Windows a COM
// port has one owner at a time, and a refusal is read from the system's
// error code.
class DeviceClaim {
  public:
    // Examines `device` (the path or port name byte for byte as the system
    // names it) without opening it.
    explicit DeviceClaim(const QByteArray& device);
    ~DeviceClaim();
    DeviceClaim(const DeviceClaim&) = delete;
    DeviceClaim& operator=(const DeviceClaim&) = delete;

    // Why the device cannot be opened, or None.
    [[nodiscard]] PortDiagnosis problem() const;
    // Looks for other owners of the examined device, once this program's
    // own ports closing on it are gone. On Linux the device is held open
    // from here until the claim ends, so that it is not closed between this
    // look and QSerialPort's open (a last close would drop DTR on a real
    // port); on Windows, an open that Wine holds up is released from here
    // until diagnoseRefusal or takeExclusive. Returns why the device cannot
    // be opened, or None.
    [[nodiscard]] PortDiagnosis prepare();
    // The name to give QSerialPort.
    [[nodiscard]] QString portName() const;
    // The same for every name of one device, so that a port still closing
    // on it is found whatever name opens it again.
    [[nodiscard]] QByteArray deviceKey() const;

    // Why `port` refused to open the device, after problem() found none.
    [[nodiscard]] PortDiagnosis diagnoseRefusal(QSerialPort& port) const;
    // Makes the opened `port` this program's alone; a problem when another
    // program got the device first.
    [[nodiscard]] PortDiagnosis takeExclusive(QSerialPort& port) const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace kt9

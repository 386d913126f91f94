#pragma once

#include "Protocol.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The words both programs and the simulator use for the router's record, in
// one place, so that a log of the window, kt9ctl's output and the
// simulator's log read the same.
namespace kt9 {

// The router's ports by mask bit.
inline constexpr std::array<const char*, 4> kPortNames{"USB", "COM1", "COM2", "COM3"};
inline constexpr quint8 kAllPortsMask = UsbBit | Com1Bit | Com2Bit | Com3Bit;

// The record's fields as kt9ctl's assignments and profiles name them.
inline constexpr std::array<const char*, 6> kFieldNames{"rate",   "rts",       "dtr",
                                                        "listen", "stop-bits", "isolated"};

// The rate index of a speed in baud, or nothing for a speed the router lacks.
[[nodiscard]] std::optional<quint8> rateIndexOf(qint64 baud);
// The speed of a rate index, or nothing for an index the router should not report.
[[nodiscard]] std::optional<qint32> speedOf(quint8 rateIndex);
// "4800, 9600, 19200, 38400, 57600, 115200".
[[nodiscard]] QString speedList();

// "9600 baud"; a speed of 0 or less reads "an unknown speed".
[[nodiscard]] QString speedText(qint32 baud);
// A rate index as its speed ("9600 baud"), or "index 7" for one outside the table.
[[nodiscard]] QString rateText(quint8 rateIndex);
// The stop-bits byte as the count it stands for ("1", "2"), or "index 5".
[[nodiscard]] QString stopBitsText(quint8 stopBits);
[[nodiscard]] QString onOff(bool on);

} // namespace kt9

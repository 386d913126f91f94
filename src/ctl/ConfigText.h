#pragma once

#include "Protocol.h"

#include <QString>

namespace kt9::ctl {

// The configuration for a person: speed, stop bits and isolation, then a
// table of the four ports. A short record says that the router does not
// report the other options. Ends with a newline.
[[nodiscard]] QString configText(const ConfigRecord& record);

// The configuration on one line in the words `kt9ctl set` takes:
// "rate=9600 rts=none dtr=all listen=usb stop-bits=1 isolated=no".
[[nodiscard]] QString assignmentsText(const ConfigRecord& record);

} // namespace kt9::ctl

#pragma once

namespace kt9::ctl {

// What kt9ctl's exit status tells a script. The values are documented in the
// man page and must not change.
enum ExitStatus : int {
    Success = 0,
    NotStored = 1,     // the router reported something other than what was sent
    UsageError = 2,    // bad command line, or a change the router cannot take
    PortNotOpened = 3, // the serial port could not be opened
    NoRouter = 4,      // no router answered
    BadProfile = 5,    // the profile file is malformed or out of range
};

} // namespace kt9::ctl

#pragma once

namespace kt9::ctl {

// What kt9ctl's exit status tells a script. The values are documented in the
// man page and must not change.
enum ExitStatus : int {
    Success = 0,
    NotStored = 1,     // the router reported something other than what was sent
    UsageError = 2,    // bad command line, a record file that cannot be written, or a
                       // change the router cannot take
    PortNotOpened = 3, // the serial port could not be opened
    NoRouter = 4,      // no router answered
    BadProfile = 5,    // the profile file is malformed or out of range
    // Ctrl+C or SIGTERM came while a router was being read: nothing was sent
    // to it. The shell's status for a program ended by SIGINT.
    Interrupted = 130,
};

} // namespace kt9::ctl

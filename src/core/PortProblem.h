#pragma once

namespace kt9 {

// Why a port could not be opened (or closed), in the words the window's
// error dialog and kt9ctl both use.
enum class PortProblem {
    None,
    Missing,          // "no such device"
    PermissionDenied, // "permission denied: add your user to the group dialout ..."
    Busy,             // "in use by kt9config (pid 1234)", or "in use"
    NotSerial,        // a directory, a regular file, a FIFO, /dev/null...
    OutputNotTaken,   // closing: the device did not take the pending output in time
    Other,            // the system's own error text
};

} // namespace kt9

#pragma once

#include <termios.h>

namespace kt9::test {

// The termios code of one of the router's six speeds; B0 for any other.
// Plain C++: the preloaded libraries use it as well as the tests.
inline speed_t termiosSpeed(long baud) {
    switch (baud) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

} // namespace kt9::test

// Preloaded into Wine by its end-to-end test: makes a pseudo-terminal answer
// the modem-status request (TIOCMGET) as a serial adapter does, with CTS,
// DSR and carrier up. A pseudo-terminal has no modem lines, and Wine's wait
// for a comm event ends at once on a device without them; with them, Wine
// waits as it does on a real adapter or a COM port with no chip behind it,
// which is what the test must see. Everything else passes through.
#include "PtySlave.h"

#include <cstdarg>
#include <dlfcn.h>
#include <sys/ioctl.h>

namespace {

using Ioctl = int (*)(int, unsigned long, ...);

} // namespace

extern "C" __attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCMGET && kt9::test::isPtySlave(fd)) {
        *static_cast<int*>(argument) = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_DTR | TIOCM_RTS;
        return 0;
    }
    return next(fd, request, argument);
}

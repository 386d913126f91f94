// Preloaded into kt9ctl by its end-to-end tests: a pseudo-terminal refuses
// the speed KT9_REFUSED_BAUD names (tcsetattr fails with EINVAL), as an
// adapter refuses a speed its chip cannot make. A pseudo-terminal takes any
// speed; everything else passes through.
#include "PtySlave.h"
#include "TermiosSpeed.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>

namespace {

speed_t refusedSpeed() {
    const char* text = std::getenv("KT9_REFUSED_BAUD");
    return kt9::test::termiosSpeed(text ? std::atol(text) : 0);
}

using Tcsetattr = int (*)(int, int, const termios*);

} // namespace

extern "C" __attribute__((visibility("default"))) int tcsetattr(int fd, int actions,
                                                                const termios* settings) {
    static const auto next = reinterpret_cast<Tcsetattr>(dlsym(RTLD_NEXT, "tcsetattr"));
    static const speed_t refused = refusedSpeed();
    if (refused != B0 && settings && cfgetospeed(settings) == refused &&
        kt9::test::isPtySlave(fd)) {
        errno = EINVAL;
        return -1;
    }
    return next(fd, actions, settings);
}

// Preloaded into kt9ctl by its end-to-end tests: a pseudo-terminal refuses
// the speed KT9_REFUSED_BAUD names (tcsetattr fails with EINVAL), as an
// adapter refuses a speed its chip cannot make. A pseudo-terminal takes any
// speed; everything else passes through.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

namespace {

// Unix98 pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

bool isPtySlave(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) >= kPtySlaveMajorFirst &&
           major(status.st_rdev) <= kPtySlaveMajorLast;
}

speed_t refusedSpeed() {
    const char* text = std::getenv("KT9_REFUSED_BAUD");
    switch (text ? std::atol(text) : 0) {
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

using Tcsetattr = int (*)(int, int, const termios*);

} // namespace

extern "C" __attribute__((visibility("default"))) int tcsetattr(int fd, int actions,
                                                                const termios* settings) {
    static const auto next = reinterpret_cast<Tcsetattr>(dlsym(RTLD_NEXT, "tcsetattr"));
    static const speed_t refused = refusedSpeed();
    if (refused != B0 && settings && cfgetospeed(settings) == refused && isPtySlave(fd)) {
        errno = EINVAL;
        return -1;
    }
    return next(fd, actions, settings);
}

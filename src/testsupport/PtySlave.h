#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kt9::test {

// Whether `fd` is a Unix98 pseudo-terminal slave (/dev/pts/N): the devices
// the preloaded libraries make behave like an adapter. Plain C++, for them.
inline bool isPtySlave(int fd) {
    constexpr unsigned kMajorFirst = 136;
    constexpr unsigned kMajorLast = 143;
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) >= kMajorFirst && major(status.st_rdev) <= kMajorLast;
}

} // namespace kt9::test

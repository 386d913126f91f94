# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers.
# The -posix variants use the winpthreads thread model, which Qt needs for
# std::thread and std::mutex; their runtime DLLs ship beside the programs.
# Qt's own qt.toolchain.cmake loads this file through QT_CHAINLOAD_TOOLCHAIN_FILE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KT9_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KT9_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KT9_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KT9_MINGW_TRIPLET}-windres)

# Headers, libraries and CMake packages come only from the target's root
# (and the Qt prefix that qt.toolchain.cmake adds); programs run on the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KT9_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What both aarch64 Linux toolchains share: where the target's libraries are found, and how its
# programs run here.
# Target libraries come from Debian's arm64 packages (dpkg multiarch) and the cross libc.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# CMake packages too: Debian installs the arm64 ones under /usr/lib/aarch64-linux-gnu/cmake, which
# the library architecture above selects over the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Programs run on Debian's arm64 libraries (libc6:arm64 and friends through multiarch, at their
# standard paths). The cross toolchain's own older copy of libc under /usr/aarch64-linux-gnu makes
# qemu-user hang in pthread_create, so it is only linked against, never run.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# Cross build for 64-bit Arm Linux with Debian's cross g++: the compile-only GCC configuration
# (aarch64-gcc), which keeps the NEON kernels and the rest of the module building with GCC.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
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

# Cross build for 64-bit Arm Linux with Debian's clang 16 and its linker; tests run under qemu-user.
# Clang is the compiler of the module's target, so this is where its NEON intrinsics and its
# vectoriser's code for Arm are built and run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Clang takes the C++ library, the start files and libgcc from Debian's cross g++ (its GCC
# installation under /usr/lib/gcc-cross), as the GCC build does.
# lld 16 links: the unversioned ld.lld beside clang-16 may be another release's.
find_program(VELMO_AARCH64_LLD NAMES ld.lld-16 REQUIRED)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "--ld-path=${VELMO_AARCH64_LLD}")
endforeach()
# The archiver and symbol lister of the cross binutils, which the cross g++ brings: what CMake
# would find otherwise depends on which LLVM tools the machine happens to have.
find_program(CMAKE_AR NAMES aarch64-linux-gnu-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES aarch64-linux-gnu-ranlib REQUIRED)
find_program(CMAKE_NM NAMES aarch64-linux-gnu-nm REQUIRED)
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

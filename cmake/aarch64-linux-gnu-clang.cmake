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
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu-target.cmake)

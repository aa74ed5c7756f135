# Cross build of the module for arm64 macOS 13 with Zig 0.11.0's clang, its macOS headers, libc++
# and libSystem stubs, as scripts/install-deps.sh installs them under build/deps, and Debian's
# ld64.lld (zig-macos/zig-run). CMake's Darwin platform sets APPLE, on which the lists key, as
# on a Mac, and its rules link as Apple's compiler driver does.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_SYSTEM_VERSION 22.0)
# The target (processor and system release) is Zig's -target, which the scripts pass; CMake's
# own -arch and -isysroot are for Apple's compilers, and there is no SDK here.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
# Zig runs as `zig cc -target ...`: CMake takes single-word tools, so small scripts call it.
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig-macos/cc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig-macos/c++)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig-macos/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig-macos/ranlib CACHE FILEPATH "")
# CMake's checks of the compiler and of snappy's build compile, and link nothing: Zig builds its
# libc++ for each optimisation level at the first link, minutes each.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Libraries for the target (snappy) come from the prefix that install-deps.sh builds, never from
# this machine's own.
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE velmo_cmake_dir)
cmake_path(GET velmo_cmake_dir PARENT_PATH velmo_source_dir)
set(CMAKE_FIND_ROOT_PATH ${velmo_source_dir}/build/deps/macos-arm64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

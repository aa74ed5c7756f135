# CMake reads what the Darwin linker takes from the Mac it runs on (sw_vers), which is not here:
# the run paths that the module finds the toolkit's stand-in by, as on macOS 10.5 and later.
foreach(lang C CXX)
  set(CMAKE_SHARED_LIBRARY_RUNTIME_${lang}_FLAG "-Wl,-rpath,")
endforeach()

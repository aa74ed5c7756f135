# Zig 0.11's Mach-O linker after CMake's rules for Darwin: it takes linker options as
# -Wl,OPTION,VALUE only (not -Xlinker pairs), and it cannot make a bundle (-bundle), so a
# loadable module is linked as a dynamic library, which a host loads the same way.
foreach(lang C CXX)
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG "-Wl,")
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG_SEP ",")
  set(CMAKE_SHARED_MODULE_CREATE_${lang}_FLAGS "-shared -Wl,-headerpad_max_install_names")
endforeach()

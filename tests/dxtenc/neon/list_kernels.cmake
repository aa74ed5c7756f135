# Writes the names of the functions that the vector kernels' objects of the block-encoder library
# define, one a line, for the harness's coverage test.
# cmake -DNM=<nm> -DLIBRARY=<libdxtenc.a> -DMEMBERS=<object names, comma-separated> -DOUT=<file>
#       -P list_kernels.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" MEMBERS "${MEMBERS}")
execute_process(COMMAND ${NM} -C --defined-only -g -A ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  # library:member:address T name(arguments); LLVM's nm puts a space before the address
  if(line MATCHES ":([^: ]+\\.o): ?[0-9a-fA-F]+ T ([A-Za-z0-9_]+)\\(")
    if(CMAKE_MATCH_1 IN_LIST MEMBERS)
      list(APPEND names ${CMAKE_MATCH_2})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "no function found in the vector kernels' objects of ${LIBRARY}")
endif()
list(JOIN names "\n" text)
file(WRITE ${OUT} "${text}\n")

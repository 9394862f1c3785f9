cmake_minimum_required(VERSION 3.25)
# cmake -DCHECK=check_includes.cmake -DROOT=<fixture tree> -P check_fails.cmake
# The include check run on a tree of includes it must refuse: it fails, and
# names each of them.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the include check passed a tree of upward includes:\n${output}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
foreach(expected
    "host/param.cpp: param may not include host/effect.h, which stands above it in the host library"
    "host/clip.h: host/ may not include apps/render/options.h"
    "host/stray.h: not in the host library's order"
    "apps/render/main.cpp: apps/render/ may not include host/instance.h")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the include check did not name \"${expected}\":\n${output}")
  endif()
endforeach()
string(FIND "${output}" "host/library.h" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the include check refused the library's public header:\n${output}")
endif()

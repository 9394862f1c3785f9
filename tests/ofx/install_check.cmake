# Installs the build into a scratch prefix and checks the bundle layout there.
# Arguments: BUILD (build directory), PREFIX (scratch prefix), IDENTIFIER.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path
    Torvane.ofx.bundle/Contents/Linux-x86-64/Torvane.ofx
    Torvane.ofx.bundle/Contents/Resources/${IDENTIFIER}.png)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})

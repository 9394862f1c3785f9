# Configures the tree with -DTORVANE_BUILD_HOST=OFF into a scratch folder and
# asks the build tool what it would build: the bundle and the tests that need
# no host, nothing of the host library or torvane-render. Only configured:
# building it all again would double the suite's time.
# Arguments: SOURCE, BUILD (scratch folder), NINJA (the ninja program).
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA}
                        -DTORVANE_BUILD_HOST=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring without the host failed:\n${output}")
endif()
# Every command the build would run, without running any (Ninja's own tool:
# the build folder is configured for Ninja whatever the caller's generator).
execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands all
                RESULT_VARIABLE result OUTPUT_VARIABLE plan ERROR_VARIABLE plan)
file(REMOVE_RECURSE ${BUILD})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build without the host cannot be planned:\n${plan}")
endif()
foreach(wanted "Torvane.ofx.bundle/Contents/Linux-x86-64/Torvane.ofx" "Contents/Info.plist" "-o tests/test_ofx"
               "-o tests/test_render_action")
  string(FIND "${plan}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the build without the host does not run \"${wanted}\"")
  endif()
endforeach()
# The render action tests that drive the bundle through the host live in its host/ folder.
file(GLOB host_driven ${SOURCE}/tests/render_action/host/*.cpp)
set(unwanted_sources "")
foreach(source ${host_driven})
  file(RELATIVE_PATH relative ${SOURCE}/tests ${source})
  list(APPEND unwanted_sources ${relative})
endforeach()
if(NOT unwanted_sources)
  message(FATAL_ERROR "no render action test drives the bundle through the host: the check checks nothing")
endif()
foreach(unwanted "libtorvane_host.a" "-o torvane-render" "-o tests/test_host" ${unwanted_sources})
  string(FIND "${plan}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the build without the host still runs \"${unwanted}\"")
  endif()
endforeach()

cmake_minimum_required(VERSION 3.25)
# cmake -DROOT=<source tree> -P check_includes.cmake
# Fails, naming each offending line, when a source file includes a project
# header from a folder that its own folder may not see.

# folder -> the folders it may include (besides itself)
set(allowed_base "")
set(allowed_base/lanes "base")
set(allowed_model "base")
set(allowed_render "base;base/lanes;model;render/lanes")  # render/lanes: the same library, its lane sources
set(allowed_render/lanes "base;base/lanes;model;render")
set(allowed_compositor "base;model;render")
set(allowed_tracking "base;model;render")
set(allowed_ofx "base;model;render;compositor;tracking;ofx/api")
set(allowed_ofx/api "")
set(allowed_host "ofx/api")
set(allowed_host/cli "host;ofx/api")
set(allowed_host/cli/source_module "host/cli")  # the source reader module sees only its interface
set(allowed_host/designer "host/cli;host;ofx/api")
set(layers base base/lanes model render render/lanes compositor tracking ofx/api ofx host/designer host/cli/source_module host/cli host)
set(project_folders base model render compositor tracking ofx host tests bench)

set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      string(REGEX REPLACE "/[^/]*$" "" folder "${header}")
      if(folder STREQUAL header)
        continue()  # a header beside the file
      endif()
      string(REGEX REPLACE "/.*" "" top "${folder}")
      if(NOT top IN_LIST project_folders)
        continue()  # a third-party header
      endif()
      if(folder STREQUAL layer OR folder IN_LIST allowed_${layer})
        continue()
      endif()
      file(RELATIVE_PATH shown "${ROOT}" "${source}")
      list(APPEND failures "${shown}: ${layer}/ may not include ${header}")
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Includes that run against the layer order:\n${text}")
endif()
list(LENGTH layers count)
message(STATUS "includes of ${count} folders run only downward")

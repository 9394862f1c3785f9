cmake_minimum_required(VERSION 3.25)
# cmake -DROOT=<source tree> -P check_includes.cmake
# Fails, naming each offending line, when a source file includes a project
# header that its own folder may not see, or when a file of the host library
# includes one that stands above it in the library's order.

# folder -> what it may include besides itself: folders, or single headers
# (an entry ending in .h allows that header alone)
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
set(allowed_host/ocio "host/colour.h")  # the colour module implements the library's colour config
# A program uses the host library through its public header alone.
set(allowed_apps/render "host/library.h")
set(allowed_apps/render/source_module "apps/render/source_module.h")  # the source reader module sees only its interface
set(allowed_apps/designer "apps/render;host/library.h")  # the designer is built on torvane-render's parts
set(layers base base/lanes model render render/lanes compositor tracking ofx/api ofx host host/ocio
           apps/render apps/render/source_module apps/designer)
set(project_folders base model render compositor tracking ofx host apps tests bench)

# The host library's files, bottom to top: a file may include only those
# before its own. A file belongs to the entry of its name without extension;
# every file of host/ must have one, so a new file takes its place here.
set(host_order
  host_error handle hand_out property_set       # errors, handles, the property set
  image_buffer colour spare_cpus                # pixels, colour, the CPUs of a sequence
  host_options profiles host_log                # what a host offers; what it saw
  project render_options render_scope          # a project, one render asked and answered, one in progress
  suites host                                   # the suites a host hands out; the host itself
  param clip effect                             # the objects behind the parameter, clip and effect handles
  property_suite parameter_suite image_effect_suite thread_suite memory_suite message_suite  # the suites on them
  plugin instance colour_preferences instance_render  # bundles and plug-ins; an instance driven as an application does
  library)                                      # what a program may use

set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    set(rank -1)
    if(layer STREQUAL "host")
      get_filename_component(unit "${source}" NAME_WE)
      list(FIND host_order "${unit}" rank)
      if(rank EQUAL -1)
        list(APPEND failures "${shown}: not in the host library's order (tests/layers/check_includes.cmake)")
      endif()
    endif()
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
      if(folder STREQUAL layer)
        if(rank GREATER -1)
          get_filename_component(included "${header}" NAME_WE)
          list(FIND host_order "${included}" included_rank)
          if(NOT included STREQUAL unit AND NOT included_rank LESS rank)
            list(APPEND failures "${shown}: ${unit} may not include ${header}, which stands above it in the host library")
          endif()
        endif()
        continue()
      endif()
      if(folder IN_LIST allowed_${layer} OR header IN_LIST allowed_${layer})
        continue()
      endif()
      list(APPEND failures "${shown}: ${layer}/ may not include ${header}")
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Includes that run against the layer order:\n${text}")
endif()
list(LENGTH layers count)
list(LENGTH host_order host_count)
message(STATUS "includes of ${count} folders run only downward, and of the host library's ${host_count} parts in its order")

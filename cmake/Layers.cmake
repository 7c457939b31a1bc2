# nuv_layer(<target> <dir> [DEPS ...])
# One static library per layer directory, built from every .cpp in it. A layer
# that needs more (generated sources, extra flags) puts a layer.cmake beside its
# sources; it is included after the target exists.
function(nuv_layer target dir)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${L_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/layer.cmake)
    set(NUV_LAYER_TARGET ${target})
    include(${PROJECT_SOURCE_DIR}/${dir}/layer.cmake)
  endif()
endfunction()

# nuv_module(<name> [SOURCES ...] [DEPS ...] [WHOLE ...])
# A loadable FFGL module: no "lib" prefix, exports plugMain and SetLogCallback
# and nothing else. Libraries listed in WHOLE are linked whole, so that static
# registrations inside them survive the link. Tests use this to build small
# modules of their own from the same code.
function(nuv_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;WHOLE" ${ARGN})
  # The exported entry points are compiled into each module: symbols that come
  # from the static layers are all hidden by --exclude-libs.
  add_library(${name} MODULE ${M_SOURCES} ${PROJECT_SOURCE_DIR}/host/module/Exports.cpp)
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(APPLE)
    set_target_properties(${name} PROPERTIES SUFFIX ".bundle")
  endif()
  foreach(w IN LISTS M_WHOLE)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${w}>")
  endforeach()
  target_link_libraries(${name} PRIVATE ${M_DEPS})
  if(UNIX AND NOT APPLE)
    target_link_options(${name} PRIVATE
      -Wl,--exclude-libs,ALL
      -Wl,--no-undefined
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/module.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/module.map)
  endif()
endfunction()

# Adds every subdirectory of <dir> that has its own CMakeLists.txt. A build
# directory may set NUV_ONLY_SUBDIRS to a list of folder names to add only
# those (handy while a neighbour's folder is half-written).
set(NUV_ONLY_SUBDIRS "" CACHE STRING "If set, only these test/tool folder names are added")
function(nuv_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  foreach(child IN LISTS children)
    get_filename_component(child_name ${child} NAME)
    if(NUV_ONLY_SUBDIRS AND NOT child_name IN_LIST NUV_ONLY_SUBDIRS)
      continue()
    endif()
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

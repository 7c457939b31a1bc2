# Third-party dependencies, all from Debian packages (see scripts/bootstrap.sh).

if(WIN32)
  # The Windows build (cross-compiled by scripts/build-windows.sh) compiles
  # GLEW from Debian's source package inside the build tree; GL itself is the
  # system's opengl32.dll.
  set(NUV_GLEW_SOURCE "" CACHE PATH "GLEW's source tree (the Windows build compiles it)")
  if(NOT EXISTS ${NUV_GLEW_SOURCE}/src/glew.c)
    message(FATAL_ERROR "NUV_GLEW_SOURCE must name GLEW's source tree (scripts/build-windows.sh fetches it)")
  endif()
  add_library(nuv_glew_static STATIC ${NUV_GLEW_SOURCE}/src/glew.c)
  target_include_directories(nuv_glew_static SYSTEM PUBLIC ${NUV_GLEW_SOURCE}/include)
  target_compile_definitions(nuv_glew_static PUBLIC GLEW_STATIC)
  target_compile_options(nuv_glew_static PRIVATE -w)
  target_link_libraries(nuv_glew_static PUBLIC opengl32)
  add_library(nuv::glew ALIAS nuv_glew_static)
else()
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

  # GLEW is linked statically and its symbols are hidden in the module, so a
  # host that carries its own GLEW never sees ours.
  find_path(NUV_GLEW_INCLUDE GL/glew.h REQUIRED)
  find_library(NUV_GLEW_STATIC NAMES libGLEW.a REQUIRED)
  add_library(nuv_glew_static STATIC IMPORTED GLOBAL)
  set_target_properties(nuv_glew_static PROPERTIES
    IMPORTED_LOCATION ${NUV_GLEW_STATIC}
    INTERFACE_INCLUDE_DIRECTORIES ${NUV_GLEW_INCLUDE}
    INTERFACE_COMPILE_DEFINITIONS GLEW_STATIC
    INTERFACE_LINK_LIBRARIES "OpenGL::OpenGL;OpenGL::GLX")
  add_library(nuv::glew ALIAS nuv_glew_static)
endif()
find_package(Threads REQUIRED)

# stb is header-only; the one translation unit that holds each implementation
# lives in the layer that uses it.
# (The Windows build is handed Debian's /usr/include/stb: the cross toolchain
# does not search the build machine's own headers.)
find_path(NUV_STB_INCLUDE stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(nuv_stb INTERFACE)
target_include_directories(nuv_stb SYSTEM INTERFACE ${NUV_STB_INCLUDE})
add_library(nuv::stb ALIAS nuv_stb)

if(NUV_BUILD_TESTS)
  if(WIN32)
    # No Windows GoogleTest package: build it from the sources libgtest-dev
    # ships, with the same cross compiler.
    set(NUV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${NUV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
if(NUV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

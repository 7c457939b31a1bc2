# Third-party dependencies, all from Debian packages (see scripts/bootstrap.sh).

find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(Threads REQUIRED)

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

# stb is header-only; the one translation unit that holds each implementation
# lives in the layer that uses it.
find_path(NUV_STB_INCLUDE stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(nuv_stb INTERFACE)
target_include_directories(nuv_stb SYSTEM INTERFACE ${NUV_STB_INCLUDE})
add_library(nuv::stb ALIAS nuv_stb)

if(NUV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NUV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

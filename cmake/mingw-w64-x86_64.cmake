# Cross-compiling the Windows build with Debian's MinGW-w64 (x86_64, posix
# thread model, so std::mutex and std::call_once work). Used by
# scripts/build-windows.sh; the module that comes out imports only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NUV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NUV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NUV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NUV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NUV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread go inside every binary: a VJ copies one
# file, and the tests run under Wine without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests and tools run through Wine when CMake or CTest start them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# GCC 12 at -O3 warns of overlapping copies inside std::string's own
# operator+ (GCC bug 105329), in code that only joins strings.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# The generator's target, shared by the main build and the standalone one.
get_filename_component(NUV_MATTE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
add_executable(nuv_matte_gen
  ${NUV_MATTE_ROOT}/matte/gen/MatteGen.cpp
  ${NUV_MATTE_ROOT}/matte/ModelFile.cpp
  ${NUV_MATTE_ROOT}/matte/BuildOpList.cpp)
target_include_directories(nuv_matte_gen PRIVATE ${NUV_MATTE_ROOT})

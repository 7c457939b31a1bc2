# The person network is read from the model file at build time and compiled
# into the layer as constants (matte/gen). A cross build cannot run a
# generator it compiles, so it is given one built for the build machine.
set(NUV_MATTE_MODEL ${PROJECT_SOURCE_DIR}/assets/models/selfie_segmentation_landscape.tflite)
set(NUV_MATTE_GEN "" CACHE FILEPATH "Network generator built for the build machine (cross builds)")
if(CMAKE_CROSSCOMPILING)
  if(NOT NUV_MATTE_GEN)
    message(FATAL_ERROR "A cross build needs NUV_MATTE_GEN, a nuv_matte_gen built for this "
                        "machine from matte/gen (scripts/build-windows.sh builds it)")
  endif()
  set(nuv_matte_gen_command ${NUV_MATTE_GEN})
  set(nuv_matte_gen_depends ${NUV_MATTE_GEN})
else()
  include(${PROJECT_SOURCE_DIR}/matte/gen/MatteGen.cmake)
  set(nuv_matte_gen_command $<TARGET_FILE:nuv_matte_gen>)
  set(nuv_matte_gen_depends nuv_matte_gen)
endif()
set(nuv_matte_out ${PROJECT_BINARY_DIR}/generated/matte/PersonNetwork.cpp)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/matte)
add_custom_command(
  OUTPUT ${nuv_matte_out}
  COMMAND ${nuv_matte_gen_command} ${NUV_MATTE_MODEL} ${nuv_matte_out}
  DEPENDS ${nuv_matte_gen_depends} ${NUV_MATTE_MODEL}
  COMMENT "Embedding the person segmentation network"
  VERBATIM)
target_sources(${NUV_LAYER_TARGET} PRIVATE ${nuv_matte_out})

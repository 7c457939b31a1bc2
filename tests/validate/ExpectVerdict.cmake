# Runs ffglvalidate at LEVEL (default 2) on MODULE, with the environment
# variable NUV_FAULTY_COPY set to FAULT and the extra arguments ARGS
# ("|"-separated). With EXPECT empty the module must pass; otherwise the run
# must fail and the check EXPECT must be among those that failed, with its
# replay command printed.
if(NOT LEVEL)
  set(LEVEL 2)
endif()
string(REPLACE "|" ";" extra "${ARGS}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env NUV_FAULTY_COPY=${FAULT}
                        ${VALIDATE} --level ${LEVEL} --seed 7 ${extra} ${MODULE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(EXPECT STREQUAL "")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "a well-behaved module was failed (exit ${status})")
  endif()
else()
  if(NOT status EQUAL 1)
    message(FATAL_ERROR "expected exit status 1, got ${status}")
  endif()
  if(NOT out MATCHES "FAIL  ${EXPECT} ")
    message(FATAL_ERROR "the check ${EXPECT} did not flag the fault")
  endif()
  if(NOT out MATCHES "replay: [^\n]* --only ${EXPECT} ")
    message(FATAL_ERROR "no replay command for ${EXPECT}")
  endif()
endif()

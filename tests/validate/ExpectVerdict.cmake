# Runs ffglvalidate at LEVEL (default 2) on MODULE, with the environment
# variable NUV_FAULTY_COPY set to FAULT and the extra arguments ARGS
# ("|"-separated). With EXPECT empty the module must pass (and, with NOTE
# given, every check that compares frames must print that note); otherwise
# the run must fail, the check EXPECT must be among those that failed, and
# its replay command, run as printed, must fail that check again. The
# module's own output must stay out of the report.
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
  if(NOT NOTE STREQUAL "")
    foreach(check pixel-transfer context-churn)
      if(NOT out MATCHES "PASS  ${check} [^\n]*\n      ${NOTE}\n")
        message(FATAL_ERROR "${check} did not say: ${NOTE}")
      endif()
    endforeach()
  endif()
else()
  if(NOT status EQUAL 1)
    message(FATAL_ERROR "expected exit status 1, got ${status}")
  endif()
  if(NOT out MATCHES "FAIL  ${EXPECT} ")
    message(FATAL_ERROR "the check ${EXPECT} did not flag the fault")
  endif()
  if(NOT out MATCHES "replay: ([^\n]* --only ${EXPECT} [^\n]*)")
    message(FATAL_ERROR "no replay command for ${EXPECT}")
  endif()
  separate_arguments(replay UNIX_COMMAND "${CMAKE_MATCH_1}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env NUV_FAULTY_COPY=${FAULT} ${replay}
                  RESULT_VARIABLE replayStatus OUTPUT_VARIABLE replayOut ERROR_VARIABLE replayErr)
  if(NOT replayStatus EQUAL 1 OR NOT replayOut MATCHES "FAIL  ${EXPECT} ")
    message(FATAL_ERROR "the replay command did not give the same verdict:\n${replayOut}${replayErr}")
  endif()
endif()

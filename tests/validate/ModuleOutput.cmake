# Runs ffglvalidate on MODULE (the faulty copy that logs and prints bytes that
# are not UTF-8 at every instance and frame) with --module-log LOG and
# progress lines every 0 s: the report must hold none of the module's output
# and name LOG, LOG must hold all of it, and a long check must show progress
# on standard error.
file(REMOVE "${LOG}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env NUV_FAULTY_COPY=chatty
                        ${VALIDATE} --level 2 --seed 7 --only lifecycle --progress-every 0
                        --module-log ${LOG} ${MODULE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the chatty module was failed (exit ${status})")
endif()
if(out MATCHES "faulty copy|an instance|a frame")
  message(FATAL_ERROR "the module's output is in the report")
endif()
if(NOT out MATCHES "PASS  lifecycle ")
  message(FATAL_ERROR "no verdict line for lifecycle")
endif()
file(READ "${LOG}" log)
string(REGEX MATCHALL "faulty copy prints" printed "${log}")
string(REGEX MATCHALL "\na frame\n" logged "\n${log}")
list(LENGTH printed printedCount)
if(printedCount LESS 10 OR NOT log MATCHES "\nan instance\n")
  message(FATAL_ERROR "the module's output is not in ${LOG}")
endif()
string(REGEX MATCH "the module's own output: ([0-9]+) lines in ([^\n]*)\n" named "${out}")
if(NOT CMAKE_MATCH_2 STREQUAL "${LOG}")
  message(FATAL_ERROR "the report does not name ${LOG} with its line count")
endif()
if(NOT err MATCHES "lifecycle: [0-9]+ of [0-9]+ cycles")
  message(FATAL_ERROR "no progress line for lifecycle on standard error")
endif()

# Checks the update mode of compare.cmake on a copy of one golden: a stale
# copy fails the comparison and is left alone; under UPDATE_GOLDENS=1 it is
# rewritten to the transcript and the comparison passes.
set(work ${CMAKE_CURRENT_BINARY_DIR}/golden_update)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
set(stale ${work}/stale.expected)
file(READ ${EXPECTED} golden)
file(WRITE ${stale} "${golden}MSGBOX a line the program no longer shows\n")
set(args -DRUNNER=${RUNNER} -DSCENARIO=${SCENARIO} -DEXPECTED=${stale} -DACTUAL=${work}/run.actual
         -P ${COMPARE})

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=UPDATE_GOLDENS ${CMAKE_COMMAND} ${args}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
file(READ ${stale} after)
if(rc EQUAL 0 OR NOT after STREQUAL "${golden}MSGBOX a line the program no longer shows\n")
  message(FATAL_ERROR "a stale golden passed or was changed without UPDATE_GOLDENS (rc ${rc})")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env UPDATE_GOLDENS=1 ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc)
file(READ ${stale} after)
if(NOT rc EQUAL 0 OR NOT after STREQUAL golden)
  message(FATAL_ERROR "UPDATE_GOLDENS=1 did not rewrite the stale golden to the transcript (rc ${rc})")
endif()
file(REMOVE_RECURSE ${work})

# Plays one scenario and compares its transcript with the expected one.
# With UPDATE_GOLDENS=1 in the environment the transcript replaces the
# expected file instead, so a changed message is reviewed in the diff.
get_filename_component(dir ${ACTUAL} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${RUNNER} ${SCENARIO} OUTPUT_FILE ${ACTUAL} ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenario runner failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  if("$ENV{UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${ACTUAL} ${EXPECTED})
    message(STATUS "updated ${EXPECTED}")
  else()
    execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
    message(FATAL_ERROR "transcript differs from ${EXPECTED} (UPDATE_GOLDENS=1 ctest -R scenario_ rewrites it)")
  endif()
endif()

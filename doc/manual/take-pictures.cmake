# cmake -DRUNNER=... -DSAMPLES=... -DSCENARIO=... -DWORK=... -DOUT=... -DNAMES=a;b -P take-pictures.cmake
# Plays the picture scenario on a fresh sample class and copies each picture
# into OUT; a failed run or a picture not taken stops the build.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/work ${WORK}/temp ${OUT})
execute_process(COMMAND ${SAMPLES} ${WORK}/work RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the sample generator failed: ${status}")
endif()
# Leak reports of a sanitized build are the suite's business, not the build's.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND ${RUNNER} --work ${WORK}/work --temp ${WORK}/temp ${SCENARIO}
  RESULT_VARIABLE status OUTPUT_FILE ${WORK}/transcript.txt ERROR_VARIABLE errors TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the picture scenario failed (${status}): ${errors}")
endif()
foreach(name IN LISTS NAMES)
  if(NOT EXISTS ${WORK}/work/${name}.png)
    message(FATAL_ERROR "the picture ${name}.png was not taken")
  endif()
  file(COPY_FILE ${WORK}/work/${name}.png ${OUT}/${name}.png)
endforeach()

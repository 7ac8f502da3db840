# Transcript suites: each FILE.t of a folder runs a program through
# tests/transcript_runner and compares what it prints (tests/transcripts/README.md).
#
#   primer_add_transcripts(SUITE DIR PROGRAM [WORKING_DIRECTORY DIR]
#                          [SKIP NAME...] [RUNNER_ARGS ARG...])
#
# registers the test SUITE.NAME for each DIR/NAME.t, run against PROGRAM (a
# target or a path; generator expressions allowed). A folder without
# transcripts stops the configuration: a moved folder must never leave its
# tests out silently. SKIP names transcripts that do not apply, RUNNER_ARGS go
# to the runner before the program.
function(primer_add_transcripts SUITE DIR PROGRAM)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;GLOB" "SKIP;RUNNER_ARGS" ${ARGN})
  if(NOT ARG_GLOB)
    set(ARG_GLOB "*.t")
  endif()
  file(GLOB transcripts CONFIGURE_DEPENDS "${DIR}/${ARG_GLOB}")
  if(NOT transcripts)
    message(FATAL_ERROR "no transcripts in ${DIR}")
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  endif()
  if(TARGET ${PROGRAM})
    set(PROGRAM "$<TARGET_FILE:${PROGRAM}>")
  endif()
  foreach(transcript IN LISTS transcripts)
    get_filename_component(name "${transcript}" NAME)
    string(REGEX REPLACE "\\.t$" "" name "${name}")
    if(name IN_LIST ARG_SKIP)
      continue()
    endif()
    add_test(NAME ${SUITE}.${name}
             COMMAND transcript_runner ${ARG_RUNNER_ARGS} ${PROGRAM} ${transcript}
             WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}")
    set_tests_properties(${SUITE}.${name} PROPERTIES TIMEOUT 120)
  endforeach()
endfunction()

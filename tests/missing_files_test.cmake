# Configures a copy of the source tree with one file or folder taken away (or
# one mistake added) at a time and expects the configuration to fail, naming
# the cause: a renamed or missing source must never leave a target or its tests
# silently out of the build. The untouched copy must configure first, so that a
# failure is the case's own.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#         -P tests/missing_files_test.cmake
#
# Only configures (one full run, then a quick rerun per case): nothing is built.

foreach(variable SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "missing_files_test: -D${variable}=... is required")
  endif()
endforeach()

# Each case: what to do, the path in the source tree, and a text the error
# must contain. "remove" takes the path away; "append:TEXT" adds TEXT to it.
set(cases
  "remove|src/primer/reader_test.cpp|reader_test.cpp"
  "remove|src/primer/fields.cpp|fields.cpp"
  "remove|src/model/table_model.cpp|table_model.cpp"
  "remove|tests/CMakeLists.txt|does not contain a CMakeLists.txt"
  "remove|tests/transcripts|no transcripts in"
  "remove|fuzz/corpus/expr_fuzz|no seeds"
  "append:add_executable(no_model main.cpp)\ntarget_link_libraries(no_model PRIVATE primer_protocol)\n|apps/primer/CMakeLists.txt|primer_use_model_missing_for::no_model")

set(source "${WORK_DIR}/source")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${source}")
# The tree as committed: build folders and version control left out.
file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*" "${SOURCE_DIR}/.clang-format")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(build.*|\\.git|\\.cache)$")
    file(COPY "${SOURCE_DIR}/${entry}" DESTINATION "${source}")
  endif()
endforeach()

function(configure result_var output_var)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DPRIMER_FUZZ=ON
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

configure(result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the untouched copy does not configure:\n${output}")
endif()

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 action)
  list(GET fields 1 path)
  list(GET fields 2 expected)
  set(target "${source}/${path}")
  if(NOT EXISTS "${target}")
    message(FATAL_ERROR "case '${path}': no such file in the source tree")
  endif()
  file(RENAME "${target}" "${target}.kept")
  set(label "without ${path}")
  if(action MATCHES "^append:(.*)$")
    file(READ "${target}.kept" original)
    file(WRITE "${target}" "${original}${CMAKE_MATCH_1}")
    set(label "with a program that names no model in ${path}")
  endif()

  configure(result output)
  if(result EQUAL 0)
    string(APPEND failures "${label}: the configuration succeeded\n")
  elseif(NOT output MATCHES "CMake Error")
    string(APPEND failures "${label}: failed without a CMake error:\n${output}\n")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "${label}: the error does not name '${expected}':\n${output}\n")
    endif()
  endif()

  file(REMOVE_RECURSE "${target}")
  file(RENAME "${target}.kept" "${target}")
endforeach()

if(failures)
  message(FATAL_ERROR "missing files not caught:\n${failures}")
endif()
list(LENGTH cases count)
message(STATUS "missing_files_test: all ${count} cases stop the configuration")

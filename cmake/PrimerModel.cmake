# primer programs for LTS files.
#
#   primer_add_model(NAME FILE [HIDE gate1,gate2...] [GENERATED])
#
# builds bin/primer-NAME: the driver protocol and the table-driven model, with
# the model module that aut2model compiles from FILE (an LTS in the
# Aldebaran format or a DOT Mealy machine; a relative path is taken from the
# calling folder). Labels on the HIDE gates become internal steps. GENERATED: the
# file is made by the build, by a custom command of the calling folder.
#
# Users add their own models through cache variables, one pair per model:
#   PRIMER_MODEL_FILE_<NAME>  the LTS file
#   PRIMER_MODEL_HIDE_<NAME>  the gates to hide, comma-separated (may be empty)
# which `make model NAME=... FILE=... HIDE=...` sets; primer_add_user_models()
# defines a program for each.

# primer_use_model(TARGET MODEL): the program TARGET, which links the engine,
# explores the model library MODEL (model_example, model_table or another
# library implementing caesar/caesar_graph.h). The engine's link interface
# adds MODEL after itself.
function(primer_use_model TARGET MODEL)
  if(NOT TARGET ${MODEL})
    message(FATAL_ERROR "primer_use_model(${TARGET}): no model library ${MODEL}")
  endif()
  set_target_properties(${TARGET} PROPERTIES PRIMER_MODEL ${MODEL})
endfunction()

# Names that may follow "primer-" in a target and file name.
set(PRIMER_MODEL_NAME_REGEX "^[A-Za-z0-9_][A-Za-z0-9_.+-]*$")

function(primer_add_model NAME FILE)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "GENERATED" "" "HIDE")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "primer_add_model(${NAME}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT NAME MATCHES "${PRIMER_MODEL_NAME_REGEX}")
    message(FATAL_ERROR "primer_add_model: '${NAME}' cannot name a program: use letters, digits, "
                        "'_', '.', '+' and '-'")
  endif()
  get_filename_component(file "${FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARG_GENERATED AND (NOT EXISTS "${file}" OR IS_DIRECTORY "${file}"))
    message(FATAL_ERROR "primer_add_model(${NAME}): no such file: ${file}")
  endif()
  # HIDE may be a CMake list or one comma-separated string: both give "a,b".
  string(REPLACE ";" "," hide "${ARG_HIDE}")

  if(TARGET primer-${NAME})
    # The same model defined twice (the user's cache repeating a project model)
    # is one program; two different models cannot share a name.
    get_property(known_file TARGET primer-${NAME} PROPERTY PRIMER_MODEL_FILE)
    get_property(known_hide TARGET primer-${NAME} PROPERTY PRIMER_MODEL_HIDE)
    if(known_file STREQUAL file AND known_hide STREQUAL hide)
      return()
    endif()
    message(FATAL_ERROR "primer_add_model: primer-${NAME} is already built from ${known_file} "
                        "(hidden gates: '${known_hide}'); choose another name for ${file}"
                        "${_primer_model_remedy}")
  endif()
  set(dir "${CMAKE_BINARY_DIR}/models/${NAME}")
  set(source "${dir}/model.cpp")
  set(tables "${dir}/model.tables")
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${source}" "${tables}"
    COMMAND aut2model --hide "${hide}" "${file}" "${source}"
    DEPENDS aut2model "${file}"
    COMMENT "Compiling the model of primer-${NAME} from ${FILE}"
    VERBATIM)
  # The source embeds the tables with .incbin: new tables need a new object.
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${tables}")
  add_executable(primer-${NAME} "${PROJECT_SOURCE_DIR}/apps/primer/main.cpp" "${source}")
  target_link_libraries(primer-${NAME} PRIVATE primer_protocol)
  primer_use_model(primer-${NAME} model_table)
  set_target_properties(primer-${NAME} PROPERTIES PRIMER_MODEL_FILE "${file}"
                                                  PRIMER_MODEL_HIDE "${hide}")
endfunction()

# One program per PRIMER_MODEL_FILE_<NAME> cache variable.
function(primer_add_user_models)
  get_cmake_property(variables CACHE_VARIABLES)
  foreach(variable IN LISTS variables)
    if(variable MATCHES "^PRIMER_MODEL_FILE_(.+)$")
      set(name "${CMAKE_MATCH_1}")
      set(file "${${variable}}")
      # Seen by primer_add_model, which adds it to its errors.
      string(CONCAT _primer_model_remedy "\nRemove the model with: cmake -U PRIMER_MODEL_FILE_${name} "
                    "-U PRIMER_MODEL_HIDE_${name} ${CMAKE_BINARY_DIR}")
      if(NOT EXISTS "${file}")
        message(FATAL_ERROR "${variable}: no such file: ${file}${_primer_model_remedy}")
      endif()
      primer_add_model(${name} "${file}" HIDE "${PRIMER_MODEL_HIDE_${name}}")
    endif()
  endforeach()
endfunction()

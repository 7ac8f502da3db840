# Libraries of src/ and who may include their headers.
#
#   primer_library(NAME [SOURCES ...] [DEPENDS ...] [PRIVATE_DEPENDS ...])
#
# defines the static library NAME in the calling folder of src/. Its headers
# are included as "FOLDER/header.h", FOLDER being the calling folder relative
# to src/ (for example "tester/link/primer_client.h"). The include path that
# makes this work holds that folder alone (a link to it in the build tree), and
# reaches only targets that link NAME, directly or through a public
# dependency: a header of a library that is not a declared dependency does not
# compile. DEPENDS are public dependencies (their headers appear in NAME's
# headers), PRIVATE_DEPENDS are used by NAME's sources only.
#
# Several libraries of one folder share its include path (the interface
# target headers.FOLDER, with / replaced by .).
function(primer_folder_headers OUT_TARGET)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "." name "${folder}")
  set(target "headers.${name}")
  if(NOT TARGET ${target})
    set(root "${CMAKE_BINARY_DIR}/include/${name}")
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${root}")
  endif()
  set(${OUT_TARGET} ${target} PARENT_SCOPE)
endfunction()

function(primer_library NAME)
  cmake_parse_arguments(ARG "OBJECT" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "primer_library(${NAME}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  primer_folder_headers(headers)
  add_library(${NAME} STATIC ${ARG_SOURCES})
  target_link_libraries(${NAME} PUBLIC ${headers} ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

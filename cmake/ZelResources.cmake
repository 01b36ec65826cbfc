# Build steps that turn the product's descriptions and files into resources linked into a
# target. Both functions add custom commands in the calling directory, so call them in the
# directory of the target that gets the generated source.
include_guard(GLOBAL)

# zel_compile_data_set(<out-var> <description.xml>)
# Compiles a description with zeldc at build time into
# ${CMAKE_CURRENT_BINARY_DIR}/<description's name without extension>.zds and sets <out-var>
# to that file, ready to be listed as a resource of zel_resource_table.
function(zel_compile_data_set out_var source)
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(stem "${source}" NAME_WE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}.zds")
  add_custom_command(OUTPUT "${output}"
    COMMAND zeldc --output "${output}" "${source}"
    DEPENDS zeldc "${source}"
    COMMENT "Compiling description ${stem}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# zel_resource_table(<out-var> TABLE <qualified C++ name> RESOURCES <name> <file> ...)
# Generates with zelrc at build time a source that defines the table
# `const zel::CResourceRecord <name>[]` (Core/ResourceTable.h) holding the files under
# their names, in the order given, and sets <out-var> to it; add it to a target's sources.
# Names are kept byte for byte; they cannot hold a tab, a line end or a ';'. Relative
# files are taken from the calling source directory.
function(zel_resource_table out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TABLE" "RESOURCES")
  if(NOT arg_TABLE)
    message(FATAL_ERROR "zel_resource_table: TABLE <name> is required")
  endif()
  list(LENGTH arg_RESOURCES count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "zel_resource_table: RESOURCES takes pairs of a name and a file")
  endif()

  string(MAKE_C_IDENTIFIER "${arg_TABLE}" stem)
  set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${stem}.resources")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp")
  set(content "")
  set(files "")
  while(count GREATER 0)
    list(POP_FRONT arg_RESOURCES name file)
    math(EXPR count "${count} - 2")
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(APPEND content "${name}\t${file}\n")
    list(APPEND files "${file}")
  endwhile()

  # Rewritten only when it changes, so that configuring again does not regenerate the table.
  file(WRITE "${manifest}.new" "${content}")
  file(COPY_FILE "${manifest}.new" "${manifest}" ONLY_IF_DIFFERENT)
  file(REMOVE "${manifest}.new")

  add_custom_command(OUTPUT "${output}"
    COMMAND zelrc --table "${arg_TABLE}" --output "${output}" "${manifest}"
    DEPENDS zelrc "${manifest}" ${files}
    COMMENT "Generating resource table ${arg_TABLE}"
    VERBATIM)
  get_filename_component(sources "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../Sources" ABSOLUTE)
  set_source_files_properties("${output}" PROPERTIES INCLUDE_DIRECTORIES "${sources}")
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

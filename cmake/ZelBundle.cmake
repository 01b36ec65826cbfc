include_guard(GLOBAL)

# VST3 bundles on Linux: <Name>.vst3/Contents/<arch>-linux/<Name>.so, the layout hosts scan.
#
#   zel_vst3_bundle(<shared library target> [NAME <Name>] [DESTINATION <folder>]
#                   [WHOLE <static library target>...])
#
# Lays the library out as a bundle in DESTINATION (default: the current binary folder),
# exports only the module entry points and hides everything else, including the symbols
# of the static libraries it links. The bundle's folder is stored in the target property
# ZEL_VST3_BUNDLE_DIR, for tests and tools that load it.
#
# The static libraries named by WHOLE are linked as a whole: a unit that hands a global to
# the start-up order (ZEL_MODULE_GLOBAL) may be referenced by nothing else, and a plain link
# would leave it and its global out of the bundle.

set(ZEL_VST3_EXPORTS GetPluginFactory ModuleEntry ModuleExit bundleEntry bundleExit)

function(zel_vst3_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;DESTINATION" "WHOLE")
  if(NOT arg_NAME)
    set(arg_NAME ${target})
  endif()
  if(NOT arg_DESTINATION)
    set(arg_DESTINATION ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "SHARED_LIBRARY")
    message(FATAL_ERROR "zel_vst3_bundle: ${target} is not a shared library")
  endif()

  set(bundle ${arg_DESTINATION}/${arg_NAME}.vst3)
  set(exports ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  list(JOIN ZEL_VST3_EXPORTS "; " names)
  file(CONFIGURE OUTPUT ${exports} CONTENT "{\n  global: ${names};\n  local: *;\n};\n" @ONLY)

  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${arg_NAME}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports}
    ZEL_VST3_BUNDLE_DIR ${bundle})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${exports} -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  foreach(library IN LISTS arg_WHOLE)
    target_link_options(${target} PRIVATE "LINKER:--whole-archive,$<TARGET_FILE:${library}>,--no-whole-archive")
  endforeach()
endfunction()

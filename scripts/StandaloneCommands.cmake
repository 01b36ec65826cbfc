# Writes the commands of scripts/check-standalone.sh from the compile_commands.json of the builds
# given.
#
# A batch of files (a unity source) compiles each file after the others before it, which may
# lend it their includes and names. Each source gets a command: its batch's compile command made
# a syntax-only pass over the file alone. The check runs them under another compiler than the
# build's (clang), which also sees what the build's does not, such as a dropped result of a
# virtual [[nodiscard]] function: so the first file of a batch, and a file compiled on its own,
# get one too.
#
# A header is shown to stand alone by a source that includes it first. Every other header gets
# a command of its own: the syntax pass over a file that includes only that header, with the
# flags of a source that includes it (else of a source of its folder, or of the nearest folder
# above that has one). A header without "#pragma once" is a body that its includers compile in
# a context of their own (once per instruction set, say): it is checked through them.
#
# cmake -D BUILDS="<build folder>;..." -D ROOT=<checkout> -D OUTPUT=<file> -P StandaloneCommands.cmake
#
# Each line of OUTPUT is "<file>\t<folder to run in>\t<compiler options>": the build's options
# without its compiler, which the check names. A file that several builds or targets compile is
# checked once, with the flags of the first. The sources of the checkout that no build compiles
# are listed in OUTPUT.missing.
cmake_minimum_required(VERSION 3.25)

set(folders fft Sources product tools tests bench)
list(TRANSFORM folders PREPEND "${ROOT}/")

function(in_checkout path out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(folder IN LISTS folders)
    cmake_path(IS_PREFIX folder "${path}" NORMALIZE inside)
    if(inside)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The headers of the checkout that a source includes, in order, found as the compiler finds
# them: beside the source, then in the command's include folders. `first` is the header that
# its first include names, empty when that is not the checkout's.
function(included_headers source flags out first)
  set(found "")
  set(${first} "" PARENT_SCOPE)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  cmake_path(GET source PARENT_PATH beside)
  string(REGEX MATCHALL "(^| )-(I|isystem ?)[^ ]+" include_flags "${flags}")
  list(TRANSFORM include_flags REPLACE "^ ?-(I|isystem ?)" "")
  set(is_first TRUE)
  foreach(include IN LISTS includes)
    if(include MATCHES "[<\"]([^>\"]+)[>\"]")
      set(name "${CMAKE_MATCH_1}")
      foreach(folder IN ITEMS "${beside}" LISTS include_flags)
        cmake_path(APPEND folder "${name}" OUTPUT_VARIABLE candidate)
        cmake_path(NORMAL_PATH candidate)
        if(EXISTS "${candidate}")
          in_checkout("${candidate}" inside)
          if(inside)
            list(APPEND found "${candidate}")
            if(is_first)
              set(${first} "${candidate}" PARENT_SCOPE)
            endif()
          endif()
          break()
        endif()
      endforeach()
    endif()
    set(is_first FALSE)
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(lines "")
set(compiled "")
set(shown_headers "")
foreach(build IN LISTS BUILDS)
  file(READ "${build}/compile_commands.json" json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON command GET "${json}" ${i} command)
    string(JSON directory GET "${json}" ${i} directory)
    string(JSON source GET "${json}" ${i} file)
    if(source MATCHES "/Unity/unity_[0-9]+_cxx\\.cxx$")
      file(STRINGS "${source}" members REGEX "^#include \"")
      list(TRANSFORM members REPLACE "^#include \"(.*)\"$" "\\1")
    else()
      set(members "${source}")
    endif()
    # CMake writes the compiler as the first word, the object file and the source as the last.
    string(REGEX REPLACE "^[^ ]+ +(.*) -o [^ ]+ -c [^ ]+$" "\\1" flags "${command}")
    if(flags STREQUAL command)
      message(FATAL_ERROR "Unexpected compile command for ${source}: ${command}")
    endif()
    # GCC's scheduling options shape code only, which a syntax pass makes none of; clang knows
    # some of them not.
    string(REGEX REPLACE " -fsched(ule-insns|-pressure)" "" flags "${flags}")
    foreach(member IN LISTS members)
      in_checkout("${member}" inside)
      # Generated sources are the build's, not the checkout's.
      if(inside AND NOT member IN_LIST compiled)
        list(APPEND compiled "${member}")
        string(APPEND lines "${member}\t${directory}\t${flags} -fsyntax-only ${member}\n")
        included_headers("${member}" "${flags}" headers header)
        list(APPEND shown_headers "${header}")
        foreach(included IN LISTS headers)
          if(NOT DEFINED "flags_of_${included}")
            set("flags_of_${included}" "${flags}")
            set("directory_of_${included}" "${directory}")
          endif()
        endforeach()
        cmake_path(GET member PARENT_PATH folder)
        if(NOT DEFINED "flags_of_${folder}")
          set("flags_of_${folder}" "${flags}")
          set("directory_of_${folder}" "${directory}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

list(TRANSFORM folders APPEND "/*.h" OUTPUT_VARIABLE patterns)
file(GLOB_RECURSE headers ${patterns})
list(REMOVE_ITEM headers ${shown_headers})
foreach(header IN LISTS headers)
  file(STRINGS "${header}" guard REGEX "^[ \t]*#[ \t]*pragma[ \t]+once" LIMIT_COUNT 1)
  if(NOT guard)
    continue()
  endif()
  set(folder "${header}")
  while(NOT DEFINED "flags_of_${folder}" AND NOT folder STREQUAL ROOT)
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
  if(NOT DEFINED "flags_of_${folder}")
    message(FATAL_ERROR "No build compiles a source beside or above ${header}")
  endif()
  string(APPEND lines
    "${header}\t${directory_of_${folder}}\t${flags_of_${folder}} -fsyntax-only -include ${header} -x c++ /dev/null\n")
endforeach()
file(WRITE "${OUTPUT}" "${lines}")

list(TRANSFORM folders APPEND "/*.cpp" OUTPUT_VARIABLE patterns)
file(GLOB_RECURSE sources ${patterns})
list(REMOVE_ITEM sources ${compiled})
list(JOIN sources "\n" missing)
file(WRITE "${OUTPUT}.missing" "${missing}")

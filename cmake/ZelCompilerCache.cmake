# A compiler cache when the machine has one: cold it costs nothing, warm it skips every
# unchanged compile. Paths are taken relative to the checkout, so clones and worktrees share it.
include_guard(GLOBAL)

get_filename_component(zel_checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_program(ZEL_CCACHE ccache)
if(ZEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${zel_checkout} CCACHE_NOHASHDIR=1 ${ZEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# A compiler cache when the machine has one: warm it skips every unchanged compile, cold it costs
# little, since a miss takes the compiler's own dependency list instead of running the
# preprocessor a second time. Paths are taken relative to the checkout, so clones and worktrees
# share it.
include_guard(GLOBAL)

get_filename_component(zel_checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_program(ZEL_CCACHE ccache)
if(ZEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${zel_checkout} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
      ${ZEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

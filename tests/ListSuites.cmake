# Run after each build of a test program (cmake -P, with PROGRAM, OUTPUT and SKIPPED_EXIT_CODE
# set, and COST where the program's tests are to start first): writes to OUTPUT a test for each
# suite the program lists, which runs the suite's tests in one process. A suite that skipped
# tests (and failed none) ends with SKIPPED_EXIT_CODE, and CTest reports it as skipped.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${result}")
endif()
if(NOT COST)
  set(COST 0)
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot, a test's is indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND tests "add_test([=[${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=] --gtest_brief=1)\n"
           "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT 900 COST ${COST} "
           "SKIP_RETURN_CODE ${SKIPPED_EXIT_CODE})\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${tests}")

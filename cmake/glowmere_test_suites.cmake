# cmake -D PROGRAM=<test program> -D LABEL=<label> -D WORKING_DIRECTORY=<folder> -D OUTPUT=<file>
#   -P glowmere_test_suites.cmake
# Writes to OUTPUT one CTest test per GoogleTest suite of PROGRAM, named after the suite, running the
# suite's tests in one process.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line: "Suite." or "Prefix/Suite/0.", possibly followed by "  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND tests
      "add_test(\"${suite}\" \"${PROGRAM}\" \"--gtest_filter=${suite}.*\")\n"
      "set_tests_properties(\"${suite}\" PROPERTIES LABELS \"${LABEL}\" WORKING_DIRECTORY \"${WORKING_DIRECTORY}\")\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
file(WRITE ${OUTPUT} "${tests}")

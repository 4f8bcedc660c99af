# Test programs register one CTest test per test suite rather than per test: a process's start-up
# (the sanitizers' runtime, the leak check at its exit, for widget tests a virtual display and a
# QApplication) costs more than most tests do, and the tests of one suite share their fixture anyway.
# Every test still runs; `ctest -R <Suite>` picks a suite, the program's --gtest_filter one test. Only
# the end-to-end programs, whose rows each take many seconds of waiting, register one test per row.

set(GLOWMERE_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/glowmere_test_suites.cmake)

# glowmere_discover_test_suites(<target> LABEL <label>)
# After each link, lists the program's suites into a file CTest includes.
function(glowmere_discover_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 suites "" "LABEL" "")
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D LABEL=${suites_LABEL}
      -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} -D OUTPUT=${listed} -P ${GLOWMERE_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${listed}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${listed}\")\n"
    "  include(\"${listed}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

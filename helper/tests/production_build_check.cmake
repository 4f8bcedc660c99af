# cmake -DPRODUCTION_HELPER=<file> [-DTEST_ROOTS_HELPER=<file>] -P production_build_check.cmake
# Fails when the helper as a production build links it contains the name of a variable only a test build
# reads: the test root's (a production helper could be told where its trusted state lives) or those of
# the crash checkpoints, failure points and stop points (it could be told to die, fail or wait
# mid-transaction). The helper of a test build, when given, must contain each name, so that the search
# is known to find it.
foreach(name HOISTWARDEN_TEST_SYSTEM_ROOT HOISTWARDEN_TEST_CRASH_AT HOISTWARDEN_TEST_FAIL_AT
    HOISTWARDEN_TEST_STOP_AT)
  file(STRINGS "${PRODUCTION_HELPER}" found REGEX "${name}")
  if(found)
    message(FATAL_ERROR "${PRODUCTION_HELPER} contains ${name}: ${found}")
  endif()
  if(TEST_ROOTS_HELPER)
    file(STRINGS "${TEST_ROOTS_HELPER}" found REGEX "${name}")
    if(NOT found)
      message(FATAL_ERROR "${TEST_ROOTS_HELPER} was built with test roots but does not contain ${name}")
    endif()
  endif()
  message(STATUS "${PRODUCTION_HELPER} holds no ${name}")
endforeach()

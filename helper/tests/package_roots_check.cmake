# cmake -DPACKAGE=<scripts/package> -DBUILD=<build-dir> -DWORK=<folder> -P package_roots_check.cmake
# The build's helper reads its roots from the environment: scripts/package must refuse to lay it out
# unless given --test-roots, and must say why.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${PACKAGE}" --build "${BUILD}" --tree "${WORK}/tree" --signing-keys "${WORK}/keys"
  --publisher "Test Publisher" --release-key "${WORK}/release.key" --portable
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0 OR NOT errors MATCHES "built with HOISTWARDEN_TEST_ROOTS")
  message(FATAL_ERROR "scripts/package laid out a test-roots helper (exit ${result}): ${errors}")
endif()
if(EXISTS "${WORK}/tree")
  message(FATAL_ERROR "scripts/package refused but left ${WORK}/tree")
endif()
message(STATUS "scripts/package refused the test-roots helper: ${errors}")

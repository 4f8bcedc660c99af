# The release-signing key the update client trusts and the release index it checks.
#
# A build trusts the publisher's key, given as GLOWMERE_RELEASE_KEY_ID and GLOWMERE_RELEASE_PUBLIC_KEY.
# The test key of testdata/release, whose private seed is in the repository, is built in only when a
# build asks for it by name with GLOWMERE_TRUST_TEST_RELEASE_KEY (the test and benchmark builds do):
# anyone can sign a release that key accepts.
set(GLOWMERE_RELEASE_KEY_ID "" CACHE STRING "Id of the release-signing key (release- and 24 hex digits)")
set(GLOWMERE_RELEASE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of the release-signing key, padded base64")
set(GLOWMERE_RELEASE_INDEX_URL "" CACHE STRING "Address of the release index app-archive.json")
option(GLOWMERE_TRUST_TEST_RELEASE_KEY "Trust the test release key of testdata/release (test builds only)" OFF)

set(GLOWMERE_TEST_RELEASE_KEY_ID "release-ecb9e935f082a387db063fd8")
set(GLOWMERE_TEST_RELEASE_PUBLIC_KEY "/nG1q6DUUrRsHZAqGmKcZU2486fzxq9lH8O5PIxuNZc=")

if(GLOWMERE_TRUST_TEST_RELEASE_KEY)
  if(NOT GLOWMERE_RELEASE_KEY_ID STREQUAL "" OR NOT GLOWMERE_RELEASE_PUBLIC_KEY STREQUAL "")
    message(FATAL_ERROR "GLOWMERE_TRUST_TEST_RELEASE_KEY is ON and GLOWMERE_RELEASE_KEY_ID or "
                        "GLOWMERE_RELEASE_PUBLIC_KEY is set: give the publisher's key or the test key, not both.")
  endif()
  set(GLOWMERE_TRUSTED_RELEASE_KEY_ID "${GLOWMERE_TEST_RELEASE_KEY_ID}")
  set(GLOWMERE_TRUSTED_RELEASE_PUBLIC_KEY "${GLOWMERE_TEST_RELEASE_PUBLIC_KEY}")
elseif(GLOWMERE_RELEASE_KEY_ID STREQUAL "" OR GLOWMERE_RELEASE_PUBLIC_KEY STREQUAL "")
  message(FATAL_ERROR "No release-signing key: give GLOWMERE_RELEASE_KEY_ID and GLOWMERE_RELEASE_PUBLIC_KEY "
                      "(the publisher's key, as `glowmere-release key <release-key-file>` prints them), or "
                      "-DGLOWMERE_TRUST_TEST_RELEASE_KEY=ON for a test build that trusts the test key of "
                      "testdata/release.")
elseif(GLOWMERE_RELEASE_KEY_ID STREQUAL GLOWMERE_TEST_RELEASE_KEY_ID OR
       GLOWMERE_RELEASE_PUBLIC_KEY STREQUAL GLOWMERE_TEST_RELEASE_PUBLIC_KEY)
  message(FATAL_ERROR "GLOWMERE_RELEASE_KEY_ID or GLOWMERE_RELEASE_PUBLIC_KEY names the test key of "
                      "testdata/release: set -DGLOWMERE_TRUST_TEST_RELEASE_KEY=ON instead for a test build.")
else()
  set(GLOWMERE_TRUSTED_RELEASE_KEY_ID "${GLOWMERE_RELEASE_KEY_ID}")
  set(GLOWMERE_TRUSTED_RELEASE_PUBLIC_KEY "${GLOWMERE_RELEASE_PUBLIC_KEY}")
endif()

if(GLOWMERE_RELEASE_INDEX_URL STREQUAL "")
  message(WARNING "GLOWMERE_RELEASE_INDEX_URL is unset: the update client checks https://updates.glowmere.invalid/app-archive.json.")
  set(GLOWMERE_RELEASE_INDEX_URL "https://updates.glowmere.invalid/app-archive.json")
endif()

# Compiler launcher, warnings and sanitizers shared by every target of the build.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(glowmere_warnings INTERFACE)
target_compile_options(glowmere_warnings INTERFACE -Wall -Wextra -Wpedantic)

if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer build runs the tests: -O1 with line tables only keeps the reports' stacks exact and
  # costs far less to compile and link than full optimisation with full debug information.
  foreach(language C CXX)
    set(CMAKE_${language}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endforeach()
endif()

# glowmere_test_code(<target>...)
# Test programs and their support code are compiled at -O0 in the sanitizer build: their large test
# bodies take about twice as long to compile at -O1, and the code under test keeps -O1. Their own code
# also goes without the null and alignment checks, which instrument every dereference of a test body
# and cost about 40% of its compile time; the address sanitizer still reports a null dereference there,
# and the code under test keeps every check.
function(glowmere_test_code)
  if(SANITIZE)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -O0 -fno-sanitize=null,alignment)
    endforeach()
  endif()
endfunction()

# Each target compiles its sources in batches: the Qt, GoogleTest and sanitizer code that every file
# of a target instantiates is then generated once per batch, not once per file.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Source files compiled together in one batch")
if(CMAKE_UNITY_BUILD)
  # In a batch every source but the first counts as a header, so a type of one file's anonymous
  # namespace held by a coroutine frame or a template would be reported as a header's fault.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# mold links the test programs, each of them large with the sanitizers, many times faster than ld.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  # Each segment on a page of its own: otherwise mold 1.10 may start the read-only-after-relocation
  # range, led by an empty thread-local segment, on a page it maps for no segment, and the loader
  # refuses the program ("cannot apply additional memory protection after relocation").
  add_link_options(-fuse-ld=mold -Wl,-z,separate-loadable-segments)
endif()

# Each deliverable collects the sources of its folders; new files join without editing a list.
function(glowmere_collect_sources out)
  set(found)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND found ${dir_sources})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

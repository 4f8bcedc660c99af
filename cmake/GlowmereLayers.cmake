# The layers of the application and the engine stand-in. A layer is one target with an explicit
# source list and an include root of its own: a folder of links to exactly the headers of that list,
# at the paths the includes are written with. A target sees its own root and those of the layers it
# links, so a lower layer cannot compile against a higher one. The include check of tools/layer_check
# names any upward include from the one table of allowed pairs, layers.txt.

# glowmere_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> BASE <folder> HEADERS <files...>)
# Gives the target a root holding each header at its path below BASE (paths relative to the
# current source folder).
function(glowmere_include_root target scope)
  cmake_parse_arguments(PARSE_ARGV 2 root "" "BASE" "HEADERS")
  cmake_path(ABSOLUTE_PATH root_BASE BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  set(folder ${CMAKE_BINARY_DIR}/include_roots/${target})
  # Made afresh at every configure: a header taken off the list is gone from the root too.
  file(REMOVE_RECURSE ${folder})
  foreach(header IN LISTS root_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${root_BASE} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH subfolder)
    file(MAKE_DIRECTORY ${folder}/${subfolder})
    file(CREATE_LINK ${header} ${folder}/${relative} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${folder})
endfunction()

# glowmere_layer(<target> [SHARED|OBJECT] BASE <folder> SOURCES <files...> [DEPENDS <targets...>]
#                [PRIVATE_DEPENDS <targets...>])
# A static (or shared, or object) library of the sources; DEPENDS are the layers and libraries below
# it that its headers use, PRIVATE_DEPENDS those only its sources use.
function(glowmere_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "SHARED;OBJECT" "BASE" "SOURCES;DEPENDS;PRIVATE_DEPENDS")
  if(layer_SHARED)
    add_library(${target} SHARED ${layer_SOURCES})
  elseif(layer_OBJECT)
    add_library(${target} OBJECT ${layer_SOURCES})
  else()
    add_library(${target} STATIC ${layer_SOURCES})
  endif()
  set(headers ${layer_SOURCES})
  list(FILTER headers INCLUDE REGEX "\\.(h|def)$")
  glowmere_include_root(${target} PUBLIC BASE ${layer_BASE} HEADERS ${headers})
  target_link_libraries(${target} PUBLIC ${layer_DEPENDS} PRIVATE ${layer_PRIVATE_DEPENDS} glowmere_warnings)
endfunction()

# glowmere_layer_tests(<target> LABEL <label> SOURCES <files...> LINKS <targets...>)
# The test program of one layer, its tests discovered into CTest under the label, one CTest test per
# suite.
function(glowmere_layer_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 tests "" "LABEL" "SOURCES;LINKS")
  add_executable(${target} ${tests_SOURCES})
  target_link_libraries(${target} PRIVATE ${tests_LINKS} GTest::gtest GTest::gmock glowmere_warnings)
  glowmere_test_code(${target})
  glowmere_discover_test_suites(${target} LABEL ${tests_LABEL})
endfunction()

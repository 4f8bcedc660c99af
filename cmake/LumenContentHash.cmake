# The build-match value: the first four bytes of the SHA-256 over the wire header's and the export
# table's digests, as a signed 32-bit integer. The app and the engine stand-in both compile it in,
# so an interface change that rebuilt only one side is refused at start.
set(LUMEN_INTERFACE_FILES ${CMAKE_SOURCE_DIR}/lumen/abi/lumen_wire.h ${CMAKE_SOURCE_DIR}/lumen/abi/lumen_exports.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMEN_INTERFACE_FILES})
set(lumen_interface_digests)
foreach(interface_file IN LISTS LUMEN_INTERFACE_FILES)
  file(SHA256 ${interface_file} interface_digest)
  string(APPEND lumen_interface_digests ${interface_digest})
endforeach()
string(SHA256 lumen_interface_sha256 ${lumen_interface_digests})
string(SUBSTRING ${lumen_interface_sha256} 0 8 lumen_hash_prefix)
math(EXPR LUMEN_CONTENT_HASH "0x${lumen_hash_prefix}" OUTPUT_FORMAT DECIMAL)
if(LUMEN_CONTENT_HASH GREATER 2147483647)
  math(EXPR LUMEN_CONTENT_HASH "${LUMEN_CONTENT_HASH} - 4294967296")
endif()
set(LUMEN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumen_content_hash.h.in ${LUMEN_GENERATED_DIR}/lumen_content_hash.h @ONLY)

# The C interface both sides include: the wire header, the export table and the build-match value.
add_library(lumen_wire INTERFACE)
glowmere_include_root(lumen_wire INTERFACE BASE ${CMAKE_SOURCE_DIR}/lumen/abi HEADERS ${LUMEN_INTERFACE_FILES})
target_include_directories(lumen_wire INTERFACE ${LUMEN_GENERATED_DIR})
glowmere_layer_of(lumen_wire BASE ${CMAKE_SOURCE_DIR}/lumen/abi FILES ${LUMEN_INTERFACE_FILES}
  MADE lumen_content_hash.h)

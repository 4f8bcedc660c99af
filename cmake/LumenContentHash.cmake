# The build-match value: the first four bytes of the SHA-256 of the wire header, as a signed 32-bit
# integer. The app and the engine stand-in both compile it in, so an interface change that rebuilt
# only one side is refused at start.
set(LUMEN_WIRE_HEADER ${CMAKE_SOURCE_DIR}/lumen/abi/lumen_wire.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMEN_WIRE_HEADER})
file(SHA256 ${LUMEN_WIRE_HEADER} lumen_wire_sha256)
string(SUBSTRING ${lumen_wire_sha256} 0 8 lumen_hash_prefix)
math(EXPR LUMEN_CONTENT_HASH "0x${lumen_hash_prefix}" OUTPUT_FORMAT DECIMAL)
if(LUMEN_CONTENT_HASH GREATER 2147483647)
  math(EXPR LUMEN_CONTENT_HASH "${LUMEN_CONTENT_HASH} - 4294967296")
endif()
set(LUMEN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumen_content_hash.h.in ${LUMEN_GENERATED_DIR}/lumen_content_hash.h @ONLY)

add_library(lumen_content_hash INTERFACE)
target_include_directories(lumen_content_hash INTERFACE ${LUMEN_GENERATED_DIR} ${CMAKE_SOURCE_DIR}/lumen/abi)

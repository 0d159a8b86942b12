# The embed step: tools/embed_assets turns a front-end folder into a C++ source
# (sorted entries, script hashes) and a blob of Brotli streams that the source
# includes with .incbin. Each executable links one such table library.
pkg_check_modules(EMBED_TOOL REQUIRED IMPORTED_TARGET libbrotlienc libsodium)

add_library(pelmora_embed_generator STATIC
  ${CMAKE_SOURCE_DIR}/tools/embed_assets/asset_bundle.cpp
  ${CMAKE_SOURCE_DIR}/tools/embed_assets/table_source.cpp)
target_include_directories(pelmora_embed_generator PUBLIC ${CMAKE_SOURCE_DIR}/tools/embed_assets ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(pelmora_embed_generator PUBLIC PkgConfig::EMBED_TOOL)
pelmora_warnings(pelmora_embed_generator)

add_executable(pelmora_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets/main.cpp)
target_link_libraries(pelmora_embed_assets PRIVATE pelmora_embed_generator)
pelmora_warnings(pelmora_embed_assets)

# pelmora_embedded_table(<library> <folder> <blob symbol> [DEPENDS <files or stamps>...])
function(pelmora_embedded_table library folder symbol)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "DEPENDS")
  set(source ${CMAKE_BINARY_DIR}/generated/${library}.cpp)
  set(blob ${CMAKE_BINARY_DIR}/generated/${library}.bin)
  add_custom_command(OUTPUT ${source} ${blob}
    COMMAND pelmora_embed_assets ${folder} ${source} ${blob} ${symbol}
    DEPENDS pelmora_embed_assets ${ARG_DEPENDS}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  # The source names the blob only by path: rebuild the object when the blob changes.
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${blob})
  add_library(${library} STATIC ${source})
  target_link_libraries(${library} PUBLIC pelmora_platform)
endfunction()

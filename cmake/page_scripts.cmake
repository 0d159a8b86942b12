# The scripts the desktop layer puts into the app's pages live as .js files (the
# front end's page tests inject the very same files); the build turns them into a
# header of string constants.
set(PELMORA_PAGE_SCRIPTS
  ${CMAKE_SOURCE_DIR}/src/platform/scripts/bridge.js
  ${CMAKE_SOURCE_DIR}/src/platform/scripts/drag_region.js
  ${CMAKE_SOURCE_DIR}/src/platform/scripts/link_opener.js)
set(PELMORA_PAGE_SCRIPTS_HEADER ${CMAKE_BINARY_DIR}/generated/platform/page_script_sources.hpp)
add_custom_command(OUTPUT ${PELMORA_PAGE_SCRIPTS_HEADER}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${PELMORA_PAGE_SCRIPTS_HEADER}
          -DNAMESPACE=pelmora::platform::page_script_sources
          "-DFILES=${PELMORA_PAGE_SCRIPTS}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${PELMORA_PAGE_SCRIPTS} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the page scripts"
  VERBATIM)
target_sources(pelmora_platform PRIVATE ${PELMORA_PAGE_SCRIPTS_HEADER})

# The installed app, the same tree for `make install PREFIX=...` and the Debian
# package (cmake/package.cmake):
#   bin/pelmora
#   lib/pelmora/lib/             ONNX Runtime, found through the executable's run-time path
#   lib/pelmora/zq-mcp/          the two local services, found by the launcher
#   lib/pelmora/sherpa-onnx/     the speech service's recognition library, found beside zq-mcp
#   share/applications/          the desktop entry
#   share/icons/hicolor/         the icons, rendered here from one source image
#   share/metainfo/              the AppStream metadata
#   share/doc/pelmora/           the licence (copyright) and the changelog
#   share/lintian/overrides/     what lintian should know of the bundled ONNX Runtime
set(PELMORA_APP_ID com.zaliqo.pelmora)
set(PELMORA_MAINTAINER "zaliqo <pelmora@zaliqo.com>")
# The release of PROJECT_VERSION, for the AppStream metadata and the changelog.
set(PELMORA_RELEASE_DATE 2026-12-17)
set(PELMORA_RELEASE_DATE_RFC2822 "Thu, 17 Dec 2026 12:00:00 +0000")

set(PELMORA_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
set(PELMORA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# Icons: every size from the logo the page shows as its favicon.
find_program(PELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
set(PELMORA_ICON_SOURCE ${CMAKE_SOURCE_DIR}/web/app/public/favicon.svg)
set(PELMORA_ICON_SIZES 32 128 256 512)
set(PELMORA_BUNDLE_OUTPUTS)
foreach(size ${PELMORA_ICON_SIZES})
  set(folder ${PELMORA_BUNDLE_DIR}/icons/hicolor/${size}x${size}/apps)
  add_custom_command(OUTPUT ${folder}/${PELMORA_APP_ID}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${PELMORA_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${folder}/${PELMORA_APP_ID}.png ${PELMORA_ICON_SOURCE}
    DEPENDS ${PELMORA_ICON_SOURCE}
    COMMENT "Rendering the ${size} px icon")
  list(APPEND PELMORA_BUNDLE_OUTPUTS ${folder}/${PELMORA_APP_ID}.png)
endforeach()
set(PELMORA_SCALABLE_ICON ${PELMORA_BUNDLE_DIR}/icons/hicolor/scalable/apps/${PELMORA_APP_ID}.svg)
add_custom_command(OUTPUT ${PELMORA_SCALABLE_ICON}
  COMMAND ${CMAKE_COMMAND} -E copy ${PELMORA_ICON_SOURCE} ${PELMORA_SCALABLE_ICON}
  DEPENDS ${PELMORA_ICON_SOURCE})
list(APPEND PELMORA_BUNDLE_OUTPUTS ${PELMORA_SCALABLE_ICON})

# The licence text, indented as the copyright file's licence paragraph wants it.
file(READ ${PELMORA_PACKAGING_DIR}/license.txt license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(PELMORA_LICENSE_TEXT " ${license}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELMORA_PACKAGING_DIR}/license.txt)
configure_file(${PELMORA_PACKAGING_DIR}/linux/copyright.in ${PELMORA_BUNDLE_DIR}/doc/copyright @ONLY)
configure_file(${PELMORA_PACKAGING_DIR}/linux/${PELMORA_APP_ID}.metainfo.xml.in
  ${PELMORA_BUNDLE_DIR}/${PELMORA_APP_ID}.metainfo.xml @ONLY)

# The changelog, compressed without a time stamp so that each build gives the same bytes.
configure_file(${PELMORA_PACKAGING_DIR}/linux/changelog.in ${PELMORA_BUNDLE_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PELMORA_BUNDLE_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PELMORA_BUNDLE_DIR}/changelog ${PELMORA_BUNDLE_DIR}/doc/changelog
  COMMAND gzip -9nf ${PELMORA_BUNDLE_DIR}/doc/changelog
  DEPENDS ${PELMORA_BUNDLE_DIR}/changelog)
list(APPEND PELMORA_BUNDLE_OUTPUTS ${PELMORA_BUNDLE_DIR}/doc/changelog.gz)
# The speech service's library ships with its symbol tables: stripped copies go into the package.
find_program(PELMORA_STRIP strip REQUIRED)
set(PELMORA_SHERPA_LIBRARIES)
foreach(library libsherpa-onnx-c-api.so libonnxruntime.so)
  set(out ${PELMORA_BUNDLE_DIR}/sherpa-onnx/${library})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELMORA_BUNDLE_DIR}/sherpa-onnx
    COMMAND ${PELMORA_STRIP} --strip-unneeded -o ${out} ${PELMORA_SHERPA_ONNX_ROOT}/lib/${library}
    DEPENDS ${PELMORA_SHERPA_ONNX_ROOT}/lib/${library})
  list(APPEND PELMORA_BUNDLE_OUTPUTS ${out})
  list(APPEND PELMORA_SHERPA_LIBRARIES ${out})
endforeach()
add_custom_target(pelmora_bundle ALL DEPENDS ${PELMORA_BUNDLE_OUTPUTS})

# The installed executable finds ONNX Runtime relative to its own folder. A folder of
# its own below lib/pelmora: a library directly there would look like a public one
# to CPack, which would then run ldconfig for it.
set_target_properties(pelmora PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/pelmora/lib")
install(TARGETS pelmora RUNTIME DESTINATION bin)
install(FILES ${PELMORA_ONNXRUNTIME_ROOT}/lib/libonnxruntime.so.1 DESTINATION lib/pelmora/lib)
list(TRANSFORM PELMORA_SERVICE_SCRIPTS PREPEND ${CMAKE_SOURCE_DIR}/resources/zq-mcp/ OUTPUT_VARIABLE service_scripts)
install(FILES ${service_scripts} DESTINATION lib/pelmora/zq-mcp)
install(FILES ${PELMORA_SHERPA_LIBRARIES} DESTINATION lib/pelmora/sherpa-onnx)
install(FILES ${PELMORA_PACKAGING_DIR}/linux/${PELMORA_APP_ID}.desktop DESTINATION share/applications)
install(DIRECTORY ${PELMORA_BUNDLE_DIR}/icons DESTINATION share)
install(FILES ${PELMORA_BUNDLE_DIR}/${PELMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PELMORA_BUNDLE_DIR}/doc/copyright ${PELMORA_BUNDLE_DIR}/doc/changelog.gz
  DESTINATION share/doc/pelmora)
install(FILES ${PELMORA_PACKAGING_DIR}/linux/lintian-overrides DESTINATION share/lintian/overrides RENAME pelmora)

# `make package`: the install tree of cmake/bundle.cmake under /usr as a Debian
# package, pelmora_<version>_<arch>.deb in build/<preset>/package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Compress on every processor: the package is built in every test run.
set(CPACK_THREADS 0)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELMORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "video transcript extraction and data analysis for Zaliqo
Pelmora turns Zaliqo share links into video records, downloads the videos,
transcribes their speech, exports transcripts to TXT and DOCX, and helps
creators analyse and reuse the text with large language models and a local
knowledge base.")

# Libraries from what the executable and ONNX Runtime link (dpkg-shlibdeps);
# the programs and Python modules the app and its services run, by name. The
# page is Chinese: a font with its glyphs comes along unless declined.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy, ffmpeg, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, fonts-noto-color-emoji")

set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PELMORA_PACKAGING_DIR}/linux/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

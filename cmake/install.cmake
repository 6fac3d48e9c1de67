# Installing the program as a desktop application, and its Debian package.
#
#   cmake --install build [--prefix P]      (DESTDIR is honoured)
#   cpack -G DEB --config build/CPackConfig.cmake   (scripts/package.sh)
#
# The program needs nothing of the build tree at run time: the tool scripts
# and the front end are compiled in. What it does need from the system is
# declared as package dependencies below.

include(GNUInstallDirs)

# Installing (and the package's staging install) takes what was built and
# builds nothing: `cmake --build build --target package` still builds first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Desktop entry, icons and metainfo are all named after the application's
# identifier, which is also the window's class: that is how a desktop
# matches the running window to its entry.
set(ZARVO_APP_ID com.zarvo.app)
set(ZARVO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS zarvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZARVO_PACKAGING_DIR}/${ZARVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${ZARVO_PACKAGING_DIR}/${ZARVO_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${ZARVO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZARVO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# icons/ holds the bundle's icon files; the PNGs become the icon theme's
# application icons (128x128@2x.png is a 256-pixel image).
set(icon_theme_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file} DESTINATION ${icon_theme_dir}/${size}/apps
          RENAME ${ZARVO_APP_ID}.png)
endforeach()

set(ZARVO_PACKAGE_MAINTAINER "Zarvo developers <packages@zarvo.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

# What Debian asks of every package beside the program: its licence and the
# notices of what is compiled into it (a DEP-5 copyright file, which carries
# the AGPL text in full, as Debian has no common copy of it), its history and
# a manual page, the last two compressed as Debian's tools do (gzip -9n).
# This is the first packaging of this version; a package with a revision is
# not native, so its history is changelog.Debian.gz.
set(ZARVO_DEBIAN_REVISION 1)
set(ZARVO_PACKAGE_VERSION ${PROJECT_VERSION}-${ZARVO_DEBIAN_REVISION})
set(ZARVO_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
file(READ ${CMAKE_SOURCE_DIR}/LICENSE ZARVO_AGPL_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
# A continuation line per line of the text; an empty line is written " .".
string(REGEX REPLACE "\n+$" "" ZARVO_AGPL_TEXT "${ZARVO_AGPL_TEXT}")
string(REGEX REPLACE "\n" "\n " ZARVO_AGPL_TEXT " ${ZARVO_AGPL_TEXT}")
# Twice: consecutive empty lines share the line feed between them.
string(REGEX REPLACE "\n +\n" "\n .\n" ZARVO_AGPL_TEXT "${ZARVO_AGPL_TEXT}")
string(REGEX REPLACE "\n +\n" "\n .\n" ZARVO_AGPL_TEXT "${ZARVO_AGPL_TEXT}")
configure_file(${ZARVO_PACKAGING_DIR}/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${ZARVO_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
configure_file(${ZARVO_PACKAGING_DIR}/zarvo.1.in ${CMAKE_BINARY_DIR}/packaging/zarvo.1 @ONLY)
foreach(file IN ITEMS changelog.Debian zarvo.1)
  execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${ZARVO_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/zarvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# What lintian is told to leave alone, each with its reason in the file.
install(FILES ${ZARVO_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zarvo)

# The Debian package: everything above under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZARVO_DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop PDF toolbox")
# Debian wants the long description in lines of fewer than 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Merge, split, reorder, rotate, crop, compress and repair PDF files, add
text, page numbers, a watermark or a typed signature, redact text, protect
files with passwords or unlock them, convert pages to images, images or web
pages to PDF and files to PDF/A, and compare two files. Everything works on
local files; nothing is uploaded.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/strip_package.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZARVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZARVO_HOME_PAGE_URL})
# The shared libraries the program links come from dpkg-shlibdeps (with the
# versions they need); these are what it runs or reads at run time: the
# interpreter with the tool scripts' modules, qpdf (protect and unlock fall
# back to it), poppler's pdftotext (redaction reads its output back with
# it), the fonts of stamps and of the signature preview.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FreeMono writes the typewriter signature styles' names that the standard
# faces cannot.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3, python3-pikepdf, python3-fitz, python3-reportlab, python3-pil, qpdf, poppler-utils, fonts-dejavu-core, fonts-urw-base35, fonts-freefont-ttf")
# HTML to PDF prints through Chromium; every other tool works without it.
# Without the Noto fonts the language picker shows boxes for the Thai,
# Hindi, Arabic, Chinese, Japanese and Korean names, and no flags.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

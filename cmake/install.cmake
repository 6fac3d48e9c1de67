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

# The Debian package: everything above under /usr.
set(ZARVO_PACKAGE_MAINTAINER "Zarvo developers <packages@zarvo.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop PDF toolbox")
set(CPACK_PACKAGE_DESCRIPTION
    "Merge, split, reorder, rotate, crop, compress and repair PDF files, add text, page numbers, a watermark or a typed signature, redact text, protect files with passwords or unlock them, convert pages to images, images or web pages to PDF and files to PDF/A, and compare two files. Everything works on local files; nothing is uploaded.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3, python3-pikepdf, python3-fitz, python3-reportlab, python3-pil, qpdf, poppler-utils, fonts-dejavu-core, fonts-urw-base35")
# HTML to PDF prints through Chromium; every other tool works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS chromium)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

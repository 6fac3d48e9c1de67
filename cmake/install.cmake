# Installing the program as a desktop application.
#
#   cmake --install build [--prefix P]      (DESTDIR is honoured)
#
# The program needs nothing of the build tree at run time: the tool scripts
# and the front end are compiled in.

include(GNUInstallDirs)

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

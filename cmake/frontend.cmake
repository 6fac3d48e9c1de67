# The web front end in ui/, built by npm as part of the native build.
#
# zarvo_build_frontend(<stamp-variable>)
#
# Adds a custom command that installs ui/'s packages (npm ci, only when
# ui/node_modules is missing or older than package-lock.json) and builds
# ui/dist (npm run build), and sets <stamp-variable> to the stamp file it
# produces. Whatever reads ui/dist depends on that stamp. The front end is
# rebuilt when any of its sources or settings change.

set(ZARVO_HOME_PAGE_URL "https://zarvo.invalid/" CACHE STRING
    "The maker's home page, opened by the about screen (http or https)")
set(ZARVO_HOME_PAGE_NAME "Zarvo" CACHE STRING "The name the about screen shows for the home page")
if(NOT ZARVO_HOME_PAGE_URL MATCHES "^https?://[^/?#@ \t\r\n]+([/?#][^ \t\r\n]*)?$")
  message(FATAL_ERROR "ZARVO_HOME_PAGE_URL must be an http:// or https:// address, got '${ZARVO_HOME_PAGE_URL}'")
endif()
if(ZARVO_HOME_PAGE_NAME STREQUAL "" OR ZARVO_HOME_PAGE_NAME MATCHES "[\r\n]|]==]")
  message(FATAL_ERROR "ZARVO_HOME_PAGE_NAME must be one non-empty line")
endif()

find_program(ZARVO_NPM npm REQUIRED)

function(zarvo_build_frontend stamp_variable)
  set(ui ${CMAKE_SOURCE_DIR}/ui)
  set(stamp ${CMAKE_BINARY_DIR}/ui-build.stamp)
  # The settings as a file of their own, rewritten only when they change, so
  # that a changed setting (and nothing else) makes the front end rebuild.
  set(settings ${CMAKE_BINARY_DIR}/ui-settings.cmake)
  file(CONFIGURE OUTPUT ${settings} CONTENT
       "set(ENV{VITE_HOME_PAGE_URL} [==[${ZARVO_HOME_PAGE_URL}]==])\nset(ENV{VITE_HOME_PAGE_NAME} [==[${ZARVO_HOME_PAGE_NAME}]==])\n")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ui}/src/* ${ui}/public/*)
  # The build type-checks the end-to-end tests as well (tsconfig.json).
  file(GLOB_RECURSE e2e_sources CONFIGURE_DEPENDS ${ui}/e2e/*.ts)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${ui} -DNPM=${ZARVO_NPM} -DSETTINGS=${settings} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/build_frontend.cmake
    DEPENDS ${sources} ${e2e_sources} ${settings}
            ${ui}/index.html ${ui}/package.json ${ui}/package-lock.json ${ui}/vite.config.ts ${ui}/tsconfig.json
            ${CMAKE_SOURCE_DIR}/cmake/build_frontend.cmake
    COMMENT "Building the front end (ui/dist)"
    VERBATIM)
  set(${stamp_variable} ${stamp} PARENT_SCOPE)
endfunction()

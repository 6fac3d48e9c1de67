# Builds the front end: cmake -DUI_DIR=... -DNPM=... -DSETTINGS=... -DSTAMP=... -P build_frontend.cmake
# (see frontend.cmake).

# The packages, from the npm registry, exactly as package-lock.json lists
# them. The marker is written only after a complete install, so an install
# that failed half-way is redone.
set(installed ${UI_DIR}/node_modules/.zarvo-installed)
if(NOT EXISTS ${installed} OR ${UI_DIR}/package-lock.json IS_NEWER_THAN ${installed})
  message(STATUS "Installing the front end's packages (npm ci)")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
  file(TOUCH ${installed})
endif()

include(${SETTINGS})  # VITE_HOME_PAGE_URL, VITE_HOME_PAGE_NAME
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the front-end build (npm run build) failed in ${UI_DIR}")
endif()
file(TOUCH ${STAMP})

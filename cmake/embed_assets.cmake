# zarvo_embed_assets(<target> SOURCE_DIR <dir> FUNCTION <name> [BUILT_BY <stamp>])
#
# Builds the static library <target> holding every file below <dir>,
# Brotli-compressed, as the AssetTable returned by zarvo::config::<name>().
# A folder kept in the source tree is globbed, so a changed file re-embeds.
# A folder that a build step writes is named with BUILT_BY, the file that
# step produces when it is done: it is read only then, and again each time
# the step has run. Needs the zarvo-embed-assets tool target
# (src/lib/host/CMakeLists.txt).
function(zarvo_embed_assets target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SOURCE_DIR;FUNCTION;BUILT_BY" "")
  if(ARG_BUILT_BY)
    set(inputs ${ARG_BUILT_BY})
  else()
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*)
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND zarvo-embed-assets ${ARG_SOURCE_DIR} ${output} ${ARG_FUNCTION}
    DEPENDS zarvo-embed-assets ${inputs}
    COMMENT "Embedding front-end assets from ${ARG_SOURCE_DIR}"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC zarvo_config)
endfunction()

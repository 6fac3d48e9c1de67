# zarvo_embed_assets(<target> SOURCE_DIR <dir> FUNCTION <name>)
#
# Builds the static library <target> holding every file below <dir>,
# Brotli-compressed, as the AssetTable returned by zarvo::config::<name>().
# Needs the zarvo-embed-assets tool target (src/lib/host/CMakeLists.txt).
function(zarvo_embed_assets target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SOURCE_DIR;FUNCTION" "")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND zarvo-embed-assets ${ARG_SOURCE_DIR} ${output} ${ARG_FUNCTION}
    DEPENDS zarvo-embed-assets ${files}
    COMMENT "Embedding front-end assets from ${ARG_SOURCE_DIR}"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC zarvo_config)
endfunction()

# Writes a C++ source holding every tool script, looked up by its path below
# src/commands (for example "pdf_merge/merge.py").
set(body "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  file(RELATIVE_PATH name ${ROOT} ${file})
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "static const char script_${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(script_${index}, sizeof(script_${index}) - 1)},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated at build time from the .py files beside the commands.
#include \"lib/embedded_scripts.h\"

#include <map>

namespace zarvo {
namespace {
${body}
}  // namespace

std::optional<std::string_view> find_embedded_script(std::string_view name) {
  static const std::map<std::string_view, std::string_view> scripts = {
${entries}  };
  auto it = scripts.find(name);
  if (it == scripts.end()) return std::nullopt;
  return it->second;
}

}  // namespace zarvo
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)

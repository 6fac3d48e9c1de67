#pragma once

#include <optional>
#include <string_view>

namespace zarvo {

// The text of a tool script compiled into the program, by its path below
// src/commands ("pdf_merge/merge.py").
std::optional<std::string_view> find_embedded_script(std::string_view name);

// Same, for scripts that must exist; a missing one is a build mistake.
inline std::string_view embedded_script(std::string_view name) {
  auto script = find_embedded_script(name);
  return script ? *script : std::string_view{};
}

}  // namespace zarvo

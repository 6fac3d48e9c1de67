#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zarvo {

// Every JSON value the program reads or writes keeps its keys in insertion
// order, so records come out in the order their writers set them.
using Json = nlohmann::ordered_json;

// Compact JSON text: no white space, non-ASCII characters as UTF-8, control
// characters escaped, invalid UTF-8 replaced rather than thrown on.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zarvo

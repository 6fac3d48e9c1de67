#pragma once

#include <cstdint>
#include <string>

#include "lib/json.h"

namespace zarvo {

// Result of a tool that writes one file and reports nothing else.
struct OutputResult {
  std::string output_path;
  std::string message;

  Json to_json() const;
};

// Result of a tool that writes one file and reports a page count.
struct OutputPagesResult {
  std::string output_path;
  std::uint32_t total_pages = 0;
  std::string message;

  Json to_json() const;
};

}  // namespace zarvo

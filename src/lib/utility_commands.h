#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace zarvo {

// A file read whole for the front end, within a limit of `max_mb` MiB (10
// when absent). The error is the whole reply: "Cannot read file: {}" with the
// system's text, or "TOO_LARGE", the marker the front end looks for.
Result<std::string> read_file_within_limit(const std::string& path, std::optional<std::uint64_t> max_mb);

}  // namespace zarvo

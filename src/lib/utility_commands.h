#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/dispatcher.h"
#include "lib/result.h"

namespace zarvo {

// The commands get_home_dir, show_in_finder and read_file_base64, for the
// command table.
std::span<const CommandSpec> utility_commands();

// A file read whole for the front end, within a limit of `max_mb` MiB (10
// when absent). The error is the whole reply: "Cannot read file: {}" with the
// system's text, or "TOO_LARGE", the marker the front end looks for.
Result<std::string> read_file_within_limit(const std::string& path, std::optional<std::uint64_t> max_mb);

}  // namespace zarvo

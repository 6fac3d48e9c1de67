#pragma once

// Limits on the helpers that draw or read pages (page images, PDF to images,
// compare): a time per page and memory per helper, from the settings.

#include <optional>
#include <string>
#include <string_view>

#include "lib/process.h"
#include "lib/settings.h"

namespace zarvo {

// The text to run for the script named by its path below src/commands: the
// limits and their helper `page_limits` (shared/page_limits.py), then the
// script, which wraps the work on each page in `with page_limits(number):`.
std::string page_script_text(const Settings& settings, std::string_view name);

// When the run was ended at the time limit of a page: the message naming
// that page.
std::optional<std::string> page_time_limit_message(const ProcessResult& run, const Settings& settings);

// The message for page `page` (a number, or "?") over the time limit.
std::string page_time_limit_text(const std::string& page, const Settings& settings);

}  // namespace zarvo

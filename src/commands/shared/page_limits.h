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

// The same for a script that draws a whole document with processes of its
// own: shared/page_workers.py's `draw_pages` comes before the script.
std::string page_workers_script_text(const Settings& settings, std::string_view name);

// Put before the script of the helpers that draw the screens' page images
// ahead of the user (pages out of view, whole documents), by as many as there
// are cores: they yield the processor to the window, whose answers to clicks
// and pointer moves would otherwise wait behind them. On an otherwise idle
// machine they run as fast as before. The pages in view are drawn at the
// window's own priority instead: yielding, they would get next to nothing
// of a machine whose cores are all busy with other programs.
inline constexpr std::string_view kYieldToTheWindow = "__import__('os').nice(10)\n";

// When the run was ended at the time limit of a page: the message naming
// that page.
std::optional<std::string> page_time_limit_message(const ProcessResult& run, const Settings& settings);

// The message for page `page` (a number, or "?") over the time limit.
std::string page_time_limit_text(const std::string& page, const Settings& settings);

}  // namespace zarvo

/*
 * Puts the limits from the settings in front of the Python page scripts as plain assignments, and
 * afterwards turns a run killed by the alarm signal into the user's message, naming the page from
 * the run's own output.
 */
#include "commands/shared/page_limits.h"

#include <signal.h>

#include <string_view>

#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/script_run.h"

namespace zarvo {

std::string page_script_text(const Settings& settings, std::string_view name) {
  // The assignments come first so that the names exist when the code after them runs; 1500 ms is
  // written as 1.500000.
  std::string text = "PAGE_SECONDS = " + std::to_string(settings.page_time_limit.count() / 1000.0) + "\n";
  text += "HELPER_MEMORY_BYTES = " + std::to_string(settings.helper_memory_limit) + "\n";
  text += embedded_script("shared/page_limits.py");
  text += "\n";
  text += embedded_script(name);
  return text;
}

std::string page_workers_script_text(const Settings& settings, std::string_view name) {
  std::string text = page_script_text(settings, "shared/page_workers.py");
  text += "\n";
  text += embedded_script(name);
  return text;
}

std::optional<std::string> page_time_limit_message(const ProcessResult& run, const Settings& settings) {
  if (run.signal != SIGALRM || run.stopped) return std::nullopt;
  std::string page = "?";
  // No break: the last "PAGE:" line wins, and "?" stays when there is none.
  for (const auto& line : text_lines(string_from_utf8_lossy(run.out)))
    if (std::string_view(line).starts_with("PAGE:")) page = line.substr(5);
  return page_time_limit_text(page, settings);
}

std::string page_time_limit_text(const std::string& page, const Settings& settings) {
  auto seconds = settings.page_time_limit.count() / 1000.0;
  auto shown = std::to_string(seconds);
  // "30.000000" becomes "30." and then "30"; the point stops the stripping, so the zero of 30
  // survives. "2.500000" becomes "2.5".
  shown.erase(shown.find_last_not_of('0') + 1);
  if (shown.back() == '.') shown.pop_back();
  return format_message("Trang {} không vẽ hay đọc xong trong {} giây (giới hạn cho mỗi trang), đã dừng.",
                        {page, shown});
}

}  // namespace zarvo

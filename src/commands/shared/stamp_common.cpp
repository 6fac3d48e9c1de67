/*
 * Turns the report of one script run into a status line or an error text, and supplies what
 * surrounds such a run: the script's source and two argument checks. The source that stamp_script
 * joins is what run_stamp_script expects as `script`. The functions share no state, so the checks
 * can run in any order before the script starts.
 */
#include "commands/shared/stamp_common.h"

#include <glib.h>

#include "lib/decimal_text.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/number_limits.h"
#include "lib/pdf_script.h"

namespace zarvo {

Result<PdfScriptRun> run_stamp_script(const std::string& python, const std::string& script, const std::string& input,
                                      const std::string& output, const std::vector<std::string>& extra,
                                      std::string_view refusal_prefix) {
  using Kind = PdfScriptReport::Kind;
  auto report = run_pdf_script(
      python, script, output,
      [&](const std::string& temp) {
        std::vector<std::string> args{input, temp};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
      },
      refusal_prefix, std::nullopt, {{input, ""}});
  // Success and refusal carry their text in the status and leave `error` empty; a failure leaves
  // the loop of cases and returns a default status with its text in `error`.
  switch (report.kind) {
    case Kind::not_started: return Result<PdfScriptRun>::failure(report.text);
    case Kind::success: return PdfScriptRun{{StatusLine::Kind::success, report.text}, {}};
    case Kind::refusal: return PdfScriptRun{{StatusLine::Kind::refusal, report.text}, {}};
    case Kind::failure: break;
  }
  return PdfScriptRun{{}, report.text};
}

std::string stamp_script(std::string_view name) {
  std::string text(embedded_script("shared/overlay.py"));
  // Keeps the first line of the script's own part from joining the last line of the helpers.
  text += "\n";
  text += embedded_script(name);
  return text;
}

bool is_blank_text(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    // GLib returns -1 for an invalid sequence and -2 for one cut short; both count as not blank,
    // and g_utf8_next_char below needs valid input.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    // Unicode White_Space: what a trim removes.
    bool space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                 (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                 c == 0x3000;
    if (!space) return false;
    p = g_utf8_next_char(p);
  }
  // Empty text skips the loop and so counts as blank.
  return true;
}

Status check_font_size(float font_size) {
  // Written as is, 1e30 is a 31-digit number and 1e39 (infinite as a float) "inf".
  if (font_size > 0 && !within_limit(font_size, kLargestPdfNumber))
    return Status::failure(format_message("Cỡ chữ quá lớn: tối đa {}.", {decimal_text(kLargestPdfNumber)}));
  return success();
}

}  // namespace zarvo

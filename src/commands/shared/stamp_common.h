// Pieces shared by the stamp tools (page numbers, watermark, typed
// signature, redaction): running a script that writes one PDF, and the text
// checks of their arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "lib/script_run.h"

namespace zarvo {

// How a script that writes one PDF ended.
struct PdfScriptRun {
  // Its status line; success only once the PDF it wrote stands at the output
  // path.
  StatusLine status;
  // Its standard error as text, or why its PDF could not be put in place.
  std::string error;
};

// Runs a stamping script as `python -c script input temp extra...` through
// run_pdf_script (the output is replaced only by a PDF the script reported).
// The error: the system's text when the interpreter cannot be started.
Result<PdfScriptRun> run_stamp_script(const std::string& python, const std::string& script, const std::string& input,
                                      const std::string& output, const std::vector<std::string>& extra,
                                      std::string_view refusal_prefix = "");

// The text of a stamping script: the shared overlay helpers, then the
// script's own part (a path below src/commands).
std::string stamp_script(std::string_view name);

// True when the text holds nothing but Unicode white space.
bool is_blank_text(std::string_view text);

// A font size the user gave: 0 or less stands for the tool's default; a
// positive one must stay within the numbers a PDF can hold. The error is the
// reply message.
Status check_font_size(float font_size);

}  // namespace zarvo

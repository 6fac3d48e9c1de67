#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/pdf_io.h"

namespace zarvo {

// What a script that writes one PDF reported.
struct PdfScriptReport {
  enum class Kind {
    not_started,  // text: the system's error; no fallback may run
    success,      // text: the status value after "OK:"; the output is in place
    refusal,      // text: the message after the refusal prefix
    failure,      // text: the script's standard error, decoded
  };
  Kind kind = Kind::failure;
  std::string text;
};

// Runs a script whose result is the PDF at `output_path`. The script writes
// to a new file beside that path (`make_args` receives its path and builds
// the script's arguments); that file replaces `output_path` only once the
// script printed its "OK:" line and the file opens as a whole PDF with a
// sound page tree (check_pdf_output), so a failed run
// leaves the user's file as it was, and an output that is also an input is
// read whole before it is replaced. Without a refusal prefix no refusal line
// is read. `input`, when given, is the script's standard input. `sources`
// are the documents the script reads: defects the output carries from them
// are not held against it (check_pdf_output).
PdfScriptReport run_pdf_script(const std::string& python, std::string_view script, const std::string& output_path,
                               const std::function<std::vector<std::string>(const std::string& output)>& make_args,
                               std::string_view refusal_prefix = "",
                               std::optional<std::string> input = std::nullopt,
                               const std::vector<PdfSource>& sources = {});

// A script's standard error as messages quote it: decoded, without the line
// break that ends it.
std::string script_errors(std::string_view err);

// Whether a script's error output says Python could not import `module`
// (empty: any module): only then is advice to install it the answer.
bool reports_missing_module(std::string_view err, std::string_view module = "");

}  // namespace zarvo

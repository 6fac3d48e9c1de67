#include "lib/pdf_script.h"

#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo {

std::string script_errors(std::string_view err) {
  std::string text = string_from_utf8_lossy(err);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool reports_missing_module(std::string_view err, std::string_view module) {
  if (module.empty()) return err.find("No module named ") != std::string_view::npos;
  const std::string name(module);
  return err.find("No module named '" + name + "'") != std::string_view::npos ||
         err.find("No module named " + name) != std::string_view::npos;
}

PdfScriptReport run_pdf_script(const std::string& python, std::string_view script, const std::string& output_path,
                               const std::function<std::vector<std::string>(const std::string& output)>& make_args,
                               std::string_view refusal_prefix, std::optional<std::string> input,
                               const std::vector<PdfSource>& sources) {
  using Kind = PdfScriptReport::Kind;
  // Without a file beside the output (missing or read-only folder) the script
  // could not write either; the caller's fallback reports the save error.
  auto output = OutputFile::beside(output_path);
  if (!output) return {Kind::failure, output.error()};
  auto run = run_python_script(python, script, make_args(output->path()), std::move(input));
  if (!run) return {Kind::not_started, run.error()};
  StatusLine status = read_status_line(string_from_utf8_lossy(run->out), "OK:", refusal_prefix);
  if (status.refusal()) return {Kind::refusal, status.value};
  std::string errors = script_errors(run->err);
  if (!status.success()) return {Kind::failure, errors};
  // What the script wrote must open as a whole PDF: a file cut short by a
  // full disk must never replace the user's file.
  if (auto checked = check_pdf_output(output->path(), std::nullopt, "", sources); !checked) {
    if (!errors.empty()) return {Kind::failure, errors};
    if (output->size() == 0) return {Kind::failure, "Script báo thành công nhưng không ghi ra file PDF."};
    // Say what a strict reader would trip over: the user may have another
    // program that reads such a file without complaint.
    return {Kind::failure, format_message("Script báo thành công nhưng file PDF ghi ra bị hỏng: {}", {checked.error()})};
  }
  if (auto committed = output->commit(); !committed) return {Kind::failure, committed.error()};
  return {Kind::success, status.value};
}

}  // namespace zarvo

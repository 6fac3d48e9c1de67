/*
 * Runs a Python script that turns one PDF into another, and accepts its result only after checking
 * it. The script writes to a separate file beside the requested output, reports on its standard
 * output, and that file is committed once it proves to hold a PDF. The helpers below assemble a
 * script's text from the embedded ones and test whether a text is blank.
 */
#include "commands/pdf_page_numbers/stamp_common.h"

#include <glib.h>

#include "lib/embedded_scripts.h"
#include "lib/fs_util.h"

namespace zarvo {
namespace {

// A PDF file may carry a little junk before its header; readers look for it
// within the first kilobyte.
bool looks_like_pdf(const std::string& path) {
  auto head = read_file(path, 1024);
  return head && head->find("%PDF-") != std::string::npos;
}

}  // namespace

Result<PdfScriptRun> run_pdf_script(const std::string& python, const std::string& script, const std::string& input,
                                    const std::string& output, const std::vector<std::string>& extra,
                                    std::string_view refusal_prefix) {
  auto file = OutputFile::beside(output);
  // A failed Result means only that Python could not be run; an output file that cannot be made
  // comes back as a run with an empty status and the reason in its error.
  if (!file) return PdfScriptRun{{}, file.error()};

  std::vector<std::string> args{input, file->path()};
  args.insert(args.end(), extra.begin(), extra.end());
  auto run = run_python_script(python, script, args);
  if (!run) return Result<PdfScriptRun>::failure(run.error());

  PdfScriptRun outcome{read_status_line(string_from_utf8_lossy(run->out), "OK:", refusal_prefix),
                       string_from_utf8_lossy(run->err)};
  if (!outcome.status.success()) return outcome;
  // A reported success is not enough: an empty file, or one without the PDF header, turns the run
  // into a failure before commit.
  if (file->size() == 0 || !looks_like_pdf(file->path())) {
    outcome.status = {};
    if (outcome.error.empty()) outcome.error = "Script báo thành công nhưng không ghi ra file PDF.";
    return outcome;
  }
  if (auto committed = file->commit(); !committed) {
    outcome.status = {};
    outcome.error = committed.error();
  }
  return outcome;
}

std::string stamp_script(std::string_view name) {
  // The shared overlay code comes first so that the named script can use its definitions; the
  // newline keeps their adjoining lines apart.
  std::string text(embedded_script("pdf_page_numbers/overlay.py"));
  text += "\n";
  text += embedded_script(name);
  return text;
}

// Empty text counts as blank; malformed or truncated UTF-8 does not.
bool is_blank_text(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    // Unicode White_Space: what a trim removes.
    bool space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                 (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                 c == 0x3000;
    if (!space) return false;
    p = g_utf8_next_char(p);
  }
  return true;
}

}  // namespace zarvo

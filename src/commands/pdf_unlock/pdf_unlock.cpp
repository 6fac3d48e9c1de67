#include <string>

#include "commands/shared/qpdf_fallback.h"
#include "commands/units.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/pdf_io.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

constexpr std::string_view kWrongPassword = "Mật khẩu không đúng.";

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

std::string without(std::string text, const std::string& part) {
  if (part.empty()) return text;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

// qpdf says "invalid password" for a wrong one. The paths are left out of
// the search: a file named "password.pdf" that fails for another reason is
// no wrong password.
bool qpdf_blames_password(std::string error, const std::vector<std::string>& paths) {
  for (const auto& path : paths) error = without(std::move(error), path);
  return error.find("password") != std::string::npos || error.find("invalid") != std::string::npos;
}

// The open copy written in this process, as the script has pikepdf write
// it: no interpreter to start and nothing to read back. A wrong password
// is left to the script, whose verdict names it.
Status unlock_in_process(const std::string& file_path, const std::string& password, const std::string& output_path) {
  auto loaded = load_pdf(file_path, password);
  if (!loaded) return Status::failure_of(loaded);
  return write_pdf_file(
      loaded->get(), output_path, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); }, false);
}

Reply unlock_pdf(const Args& args) {
  const std::string file_path = args.path("filePath");
  const std::string password = args.text("password");
  const std::string output_path = args.path("outputPath");

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());

  if (auto whole = check_password(password); !whole) return Reply::failure(whole.error());

  auto output = OutputFile::beside(output_path);
  if (!output) return Reply::failure(format_message("Không thể lưu file: {}", {output.error()}));
  const Reply done = Reply::success(OutputResult{output_path, "Đã mở khóa file PDF thành công!"}.to_json());
  if (args.settings().security_in_process) {
    auto open_copy = unlock_in_process(file_path, password, output->path());
    if (open_copy) return commit_output(*output, done);
    // The helpers' readers would crash on what the library refused.
    if (open_copy.refused()) return Reply::failure(format_message("Không thể xử lý file PDF: {}", {open_copy.error()}));
  }
  // The open copy must keep every page of the locked file.
  HelperOutput written(*output, known_page_count(file_path, password), "", {file_path, password});

  auto script = run_python_script(args.settings().python, embedded_script("pdf_unlock/unlock.py"),
                                  {file_path, output->path()}, to_json_text(Json{{"password", password}}));
  if (!script) return Reply::failure(format_message("Không thể chạy Python: {}", {script.error()}));
  const std::string outcome = trimmed(string_from_utf8_lossy(script->out));
  if (outcome == "OK" && written.usable()) return written.commit(done);
  if (outcome == "WRONG_PASSWORD") return Reply::failure(std::string(kWrongPassword));

  const std::vector<std::string> paths = {qpdf_path_argument(file_path), qpdf_path_argument(output->path())};
  auto qpdf = run_qpdf_with_secrets(args.settings().qpdf, Json{{"password", password}},
                                    {"--decrypt", paths[0], paths[1]});
  if (!qpdf.finished) return written.unusable_reply().value_or(helpers_failure(*script, qpdf, *output));
  if (qpdf.succeeded() && written.usable()) return written.commit(done);
  if (auto unusable = written.unusable_reply()) return *unusable;
  const std::string qpdf_error = string_from_utf8_lossy(qpdf.finished->err);
  if (qpdf_blames_password(qpdf_error, paths)) return Reply::failure(std::string(kWrongPassword));
  return helpers_failure(*script, qpdf, *output);
}

constexpr CommandSpec kCommands[] = {{"unlock_pdf", false, unlock_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_unlock_commands() { return kCommands; }

}  // namespace zarvo

#include "commands/shared/qpdf_fallback.h"

#include "lib/format.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo {

Reply missing_tools_failure(std::string_view error_text) {
  return Reply::failure(format_message("Cần cài pikepdf (pip3 install pikepdf) hoặc qpdf. Lỗi: {}",
                                       {first_chars_of_text(error_text, 200)}));
}

Status check_password(std::string_view password) {
  if (password.find('\0') != std::string_view::npos)
    return Status::failure("Mật khẩu không được chứa ký tự NUL (\\u0000).");
  return success();
}

bool HelperOutput::usable() {
  auto checked = check_pdf_output(output_.path(), pages_, password_, {source_});
  if (!checked) problem_ = checked.error();
  return checked.ok();
}

Reply HelperOutput::commit(Reply done) {
  auto committed = output_.commit();
  if (!committed) return Reply::failure(format_message("Không thể lưu file: {}", {committed.error()}));
  return done;
}

std::optional<Reply> HelperOutput::unusable_reply() const {
  if (problem_.empty()) return std::nullopt;
  return Reply::failure(format_message("Không thể lưu file: file PDF ghi ra không đọc lại được ({})", {problem_}));
}

std::optional<std::uint32_t> known_page_count(const std::string& path, const std::string& password) {
  auto count = count_pdf_pages(path, password);
  if (!count) return std::nullopt;
  return *count;
}

std::string qpdf_path_argument(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

QpdfRun run_qpdf_with_secrets(const std::string& qpdf, const Json& secret_options,
                              const std::vector<std::string>& arguments) {
  ProcessSpec request;
  request.program = qpdf;
  request.args = {"--job-json-file=/dev/fd/3"};
  request.args.insert(request.args.end(), arguments.begin(), arguments.end());
  request.memory_file = to_json_text(secret_options);
  auto run = run_process(request);
  QpdfRun outcome;
  if (run) outcome.finished = std::move(run.value());
  return outcome;
}

}  // namespace zarvo

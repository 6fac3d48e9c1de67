#include "commands/shared/qpdf_fallback.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "lib/format.h"
#include "lib/pdf_io.h"
#include "lib/pdf_script.h"
#include "lib/script_run.h"

namespace zarvo {

Reply missing_tools_failure(std::string_view error_text) {
  return Reply::failure(format_message("Cần cài pikepdf (pip3 install pikepdf) hoặc qpdf. Lỗi: {}",
                                       {first_chars_of_text(error_text, 200)}));
}

namespace {

// The error text of a helper with the internal path of the output (which
// reaches the very folder through this program's descriptors) shown as the
// user's path, and at most 200 characters long.
std::string error_shown(std::string text, const OutputFile& output) {
  for (size_t at = text.find(output.path()); at != std::string::npos; at = text.find(output.path(), at))
    text.replace(at, output.path().size(), output.final_path());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return first_chars_of_text(text, 200);
}

// The last line of a Python error report (the exception and its text), or
// the whole text when it is no such report.
std::string_view python_error_line(std::string_view report) {
  while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.remove_suffix(1);
  if (report.find("Traceback (most recent call last)") == std::string_view::npos) return report;
  size_t start = report.rfind('\n');
  return start == std::string_view::npos ? report : report.substr(start + 1);
}

// qpdf's report without the warnings it gives while reconstructing a
// damaged file, which would fill the quoted characters before its error.
std::string without_warnings(const std::string& report) {
  std::string kept;
  for (const auto& line : text_lines(report)) {
    if (line.rfind("WARNING: ", 0) == 0) continue;
    if (!kept.empty()) kept += '\n';
    kept += line;
  }
  return kept.empty() ? report : kept;
}

bool reports_full_disk(std::string_view report) {
  return report.find(os_error_text(ENOSPC).substr(0, os_error_text(ENOSPC).find(" (os error"))) !=
         std::string_view::npos;
}

}  // namespace

Reply helpers_failure(const ProcessResult& script, const QpdfRun& qpdf, const OutputFile& output) {
  const std::string script_error = string_from_utf8_lossy(script.err);
  if (!qpdf.finished && reports_missing_module(script_error, "pikepdf")) return missing_tools_failure(script_error);
  // The helper that ran last explains it best: qpdf when it ran, else the script.
  const ProcessResult& last = qpdf.finished ? *qpdf.finished : script;
  std::string report = string_from_utf8_lossy(last.err);
  // A script that caught its error reported it on its output.
  if (report.empty() && !qpdf.finished) report = read_status_line(string_from_utf8_lossy(script.out), "OK", "ERROR:").value;
  if (last.signal != 0) {
    // The first line says which helper ended by which signal.
    return Reply::failure(format_message("Không thể xử lý file PDF: {}",
                                         {error_shown(report.substr(0, report.find('\n')), output)}));
  }
  const std::string reason = error_shown(without_warnings(std::string(python_error_line(report))), output);
  if (reports_full_disk(reason)) return Reply::failure(format_message("Không thể lưu file: {}", {reason}));
  // A script that told nothing leaves qpdf, which is missing, as the cause.
  if (reason.empty() && !qpdf.finished) return missing_tools_failure("qpdf: " + qpdf.start_error);
  if (reason.empty()) {
    return Reply::failure(format_message("Không thể xử lý file PDF: {} kết thúc với mã {}",
                                         {qpdf.finished ? "qpdf" : "Python", std::to_string(last.exit_code)}));
  }
  return Reply::failure(format_message("Không thể xử lý file PDF: {}", {reason}));
}

Status check_password(std::string_view password) {
  if (password.find('\0') != std::string_view::npos)
    return Status::failure("Mật khẩu không được chứa ký tự NUL (\\u0000).");
  return success();
}

namespace {

// Whether the file system holding `path` has no room left for this user.
// qpdf ends successfully even when its writes failed for want of space,
// leaving a file cut short: the fault is then the write, not the file.
bool no_space_left(const std::string& path) {
  struct statvfs disk {};
  if (::statvfs(path.c_str(), &disk) != 0) return false;
  return (::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) == 0;
}

}  // namespace

bool HelperOutput::usable() {
  auto checked = check_pdf_output(output_.path(), pages_, password_, {source_});
  if (!checked) {
    problem_ = checked.error();
    disk_full_ = no_space_left(output_.path());
  }
  return checked.ok();
}

Reply commit_output(OutputFile& output, Reply done) {
  auto committed = output.commit();
  if (!committed) return Reply::failure(format_message("Không thể lưu file: {}", {committed.error()}));
  return done;
}

std::optional<Reply> HelperOutput::unusable_reply() const {
  if (problem_.empty()) return std::nullopt;
  if (disk_full_) return Reply::failure(format_message("Không thể lưu file: {}", {os_error_text(ENOSPC)}));
  // A helper copies a looping or too deep page tree as it is: when strict
  // readers refuse the input too, the fault is the input's.
  if (auto input = check_pdf_output(source_.path, std::nullopt, source_.password); !input)
    return Reply::failure(format_message("Không thể xử lý file PDF: {}", {problem_}));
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
  else outcome.start_error = run.error();
  return outcome;
}

}  // namespace zarvo

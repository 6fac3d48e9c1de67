/*
 * Prepares the arguments and the secret file for a qpdf run and turns its outcome into a value or
 * a reply that the calling command can return.
 */
#include "commands/pdf_protect/qpdf_fallback.h"

#include <fcntl.h>
#include <unistd.h>

#include "lib/format.h"
#include "lib/script_run.h"

namespace zarvo {

Reply missing_tools_failure(std::string_view error_text) {
  return Reply::failure(format_message("Cần cài pikepdf (pip3 install pikepdf) hoặc qpdf. Lỗi: {}",
                                       {first_chars_of_text(error_text, 200)}));
}

Reply commit_output(OutputFile& output, Reply done) {
  auto committed = output.commit();
  if (!committed) return Reply::failure(format_message("Không thể lưu file: {}", {committed.error()}));
  return done;
}

std::string qpdf_path_argument(const std::string& path) {
  // An absolute path cannot begin with a character qpdf treats specially, so it passes unchanged,
  // as does an empty one; "-a.pdf" becomes "./-a.pdf".
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

Result<QpdfRun> run_qpdf_with_secret_file(
    const std::string& qpdf, std::string_view secret,
    const std::function<std::vector<std::string>(const std::string& secret_path)>& arguments) {
  using R = Result<QpdfRun>;
  // `folder` has to outlive run_process, because the secret is removed together with it.
  auto folder = TempDir::create("zarvo-qpdf-");
  if (!folder) return R::failure(folder.error());
  const std::string secret_path = folder->file("secret");
  if (auto written = write_private_file(secret_path, secret); !written) return R::failure(written.error());

  ProcessSpec request;
  request.program = qpdf;
  request.args = arguments(secret_path);
  auto run = run_process(request);
  QpdfRun outcome;
  // A program that did not start is no failure here: `finished` stays empty and succeeded()
  // answers false.
  if (run) outcome.finished = std::move(run.value());
  return outcome;
}

}  // namespace zarvo

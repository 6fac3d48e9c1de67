#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/fs_util.h"
#include "lib/process.h"
#include "lib/result.h"

// What password protection and unlocking share: the qpdf program as their
// fallback, given its secrets through a private file, and the rule for when
// a helper really produced the output.
namespace zarvo {

// The reply when neither the script nor qpdf did the work; quotes the first
// 200 characters of the error text that explains it best.
Reply missing_tools_failure(std::string_view error_text);


// Makes the temporary output the user's file and answers `done`, or the save
// message when that fails.
Reply commit_output(OutputFile& output, Reply done);

// A path as a qpdf argument: qpdf reads an argument beginning with "-" as an
// option and one beginning with "@" as a file of arguments, so a relative
// path gets "./" in front.
std::string qpdf_path_argument(const std::string& path);

struct QpdfRun {
  // Empty when qpdf could not be started.
  std::optional<ProcessResult> finished;

  // qpdf's own verdict: 0 is success, 3 success with warnings.
  bool succeeded() const { return finished && (finished->exit_code == 0 || finished->exit_code == 3); }
};

// Runs qpdf with `secret` in a file only this user can read, inside a private
// temporary folder removed afterwards; `arguments` builds the argument list
// from that file's path. No secret ever appears on qpdf's command line. The
// error is the system's text when the private file cannot be made.
Result<QpdfRun> run_qpdf_with_secret_file(
    const std::string& qpdf, std::string_view secret,
    const std::function<std::vector<std::string>(const std::string& secret_path)>& arguments);

}  // namespace zarvo

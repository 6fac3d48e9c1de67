#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"
#include "lib/process.h"
#include "lib/result.h"

// What password protection and unlocking share: the qpdf program as their
// fallback, given its job (paths and passwords) through a file in memory,
// the checks of passwords, and the rule for when a helper really produced
// the output.
namespace zarvo {

// The reply when neither the script nor qpdf could do the work because
// neither is there; quotes the first 200 characters of the script's error.
Reply missing_tools_failure(std::string_view error_text);

struct QpdfRun;

// The reply when neither helper did the work, naming the real cause: the
// install message when qpdf could not be started and the script failed for
// want of pikepdf (quoting the script) or gave no reason of its own (quoting
// why qpdf could not start); a helper that crashed by its signal;
// otherwise the error of the last helper that ran (qpdf's, else the
// script's), which names what is wrong with the file. `script` is the script's run; `output` the output the
// helpers wrote to, whose internal path a message shows as the user's.
Reply helpers_failure(const ProcessResult& script, const QpdfRun& qpdf, const OutputFile& output);

// A password can reach pikepdf and qpdf only up to a NUL character (they
// take C strings): a password holding one would silently be cut short and
// protect or open the file with less than the user typed, so it is refused.
Status check_password(std::string_view password);

// Makes the file written at `output` the user's and answers `done`, or the
// save message when that fails.
Reply commit_output(OutputFile& output, Reply done);

// The output a helper wrote at `output` and reported as done, checked whole
// before it may replace the user's file: it opens (with `password` when it
// is encrypted) and has `pages` pages when given; defects it carries from
// `source` are not held against it (check_pdf_output).
class HelperOutput {
 public:
  HelperOutput(OutputFile& output, std::optional<std::uint32_t> pages, std::string password, PdfSource source)
      : output_(output), pages_(pages), password_(std::move(password)), source_(std::move(source)) {}

  // True when the file passes; otherwise remembers why not.
  bool usable();
  // Makes the checked file the user's and answers `done`, or the save
  // message when that fails.
  Reply commit(Reply done) { return commit_output(output_, std::move(done)); }
  // The reply when a helper reported success but its file did not pass;
  // none when no helper did.
  std::optional<Reply> unusable_reply() const;

 private:
  OutputFile& output_;
  std::optional<std::uint32_t> pages_;
  std::string password_;
  PdfSource source_;
  std::string problem_;
  bool disk_full_ = false;
};

// The number of pages of an input when QPDF can tell (for checking a
// helper's copy of it), opened with `password`.
std::optional<std::uint32_t> known_page_count(const std::string& path, const std::string& password = "");

struct QpdfRun {
  // Empty when qpdf could not be started; `start_error` then says why.
  std::optional<ProcessResult> finished;
  std::string start_error;

  // qpdf's own verdict: 0 is success, 3 success with warnings.
  bool succeeded() const { return finished && (finished->exit_code == 0 || finished->exit_code == 3); }
};

// A path as a qpdf argument: qpdf reads an argument beginning with "-" as an
// option and one beginning with "@" as a file of arguments, so a relative
// path gets "./" in front.
std::string qpdf_path_argument(const std::string& path);

// Runs qpdf with `arguments`, its secret options (a QPDFJob JSON object
// holding the passwords) read from a file in memory: no password ever
// appears on its command line or rests on a disk, and a newline in one is
// just a character.
QpdfRun run_qpdf_with_secrets(const std::string& qpdf, const Json& secret_options,
                              const std::vector<std::string>& arguments);

}  // namespace zarvo

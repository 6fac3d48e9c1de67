// apply_pdf_edits: draws the page editor's annotations into a copy of a PDF
// with the embedded script; there is no in-process fallback.
#include <fcntl.h>
#include <unistd.h>

#include "commands/units.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

// True when the file starts like a PDF: a script that claims success must
// really have written one before it replaces the user's file.
bool holds_pdf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char header[5] = {};
  ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  return got == static_cast<ssize_t>(sizeof header) && std::string_view(header, sizeof header) == "%PDF-";
}

Reply apply_pdf_edits(const Args& args) {
  const std::string file_path = args.text("filePath");
  const std::string output_path = args.text("outputPath");
  std::string annotations_json = args.text("annotationsJson");

  if (!path_metadata(file_path)) return Reply::failure(format_message("File không tồn tại: {}", {file_path}));

  auto output = OutputFile::beside(output_path);
  if (!output) return Reply::failure(format_message("Lỗi edit PDF: {}", {output.error()}));

  // The list goes on standard input: freehand strokes keep every pointer
  // position and easily outgrow what the system allows for one argument.
  auto run = run_python_script(args.settings().python, embedded_script("pdf_edit/apply_edits.py"),
                               {file_path, output->path()}, std::move(annotations_json));
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));

  auto status = read_status_line(string_from_utf8_lossy(run->out), "OK:", "");
  if (!status.success()) {
    auto err = first_chars_of_text(string_from_utf8_lossy(run->err), 300);
    return Reply::failure(format_message("Lỗi edit PDF: {}", {err}));
  }
  if (!holds_pdf(output->path())) return Reply::failure("Lỗi edit PDF: không có file PDF nào được ghi ra.");
  if (auto committed = output->commit(); !committed)
    return Reply::failure(format_message("Lỗi edit PDF: {}", {committed.error()}));

  const auto total = read_status_number<std::uint32_t>(status.value);
  return Reply::success(
      OutputPagesResult{output_path, total, format_message("Đã lưu PDF ({} trang)!", {std::to_string(total)})}
          .to_json());
}

constexpr CommandSpec kCommands[] = {{"apply_pdf_edits", false, apply_pdf_edits}};

}  // namespace

std::span<const CommandSpec> pdf_edit_commands() { return kCommands; }

}  // namespace zarvo

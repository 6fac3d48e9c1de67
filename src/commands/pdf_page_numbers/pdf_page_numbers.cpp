// add_page_numbers: the page-number script, or the program's own numbering
// when the script cannot do it.
#include "commands/pdf_page_numbers/number_in_process.h"
#include "commands/shared/stamp_common.h"
#include "commands/units.h"
#include "lib/decimal_text.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_script.h"

namespace zarvo {
namespace {

Reply add_page_numbers(const Args& args) {
  PageNumbering request;
  request.input_path = args.path("filePath");
  request.position = args.text("position");
  request.format = args.text("formatStr");
  const float font_size = args.f32("fontSize");
  const std::uint32_t start = args.u32("startNumber");
  request.output_path = args.path("outputPath");

  if (auto usable = check_input_file(request.input_path); !usable) return Reply::failure(usable.error());
  if (auto size = check_font_size(font_size); !size) return Reply::failure(size.error());
  request.font_size = font_size > 0 ? font_size : 10;
  request.start = start != 0 ? start : 1;

  auto run = run_stamp_script(args.settings().python, stamp_script("pdf_page_numbers/page_numbers.py"),
                            request.input_path, request.output_path,
                            {request.position, request.format, decimal_text(request.font_size),
                             std::to_string(request.start)});
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (run->status.success()) {
    const auto pages = read_status_number<std::uint32_t>(run->status.value);
    return Reply::success(OutputPagesResult{request.output_path, pages,
                                            format_message("Đã đánh số {} trang thành công!", {std::to_string(pages)})}
                              .to_json());
  }

  auto numbered = add_page_numbers_in_process(request);
  if (numbered) return Reply::success(numbered->to_json());
  const std::string script_error = first_chars_of_text(run->error, 200);
  // Install advice only when the script could not import its modules: a
  // damaged, locked or looping file fails both attempts with the modules in
  // place, and a crashed script names its signal.
  if (reports_missing_module(run->error)) {
    return Reply::failure(
        format_message("Cần cài pikepdf + reportlab (pip3 install pikepdf reportlab). Lỗi Python: {}. Lỗi velodex: {}",
                       {script_error, numbered.error()}));
  }
  return Reply::failure(
      format_message("Lỗi đánh số trang. Python: {}. velodex: {}", {script_error, numbered.error()}));
}

constexpr CommandSpec kCommands[] = {{"add_page_numbers", false, add_page_numbers}};

}  // namespace

std::span<const CommandSpec> pdf_page_numbers_commands() { return kCommands; }

}  // namespace zarvo

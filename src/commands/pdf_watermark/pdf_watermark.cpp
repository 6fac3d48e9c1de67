// add_watermark: a grey, turned line of text over every page, drawn by the
// watermark script.
#include <algorithm>
#include <cmath>

#include "commands/shared/stamp_common.h"
#include "commands/units.h"
#include "lib/decimal_text.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/records.h"

namespace zarvo {
namespace {

Reply add_watermark(const Args& args) {
  const auto file_path = args.path("filePath");
  const auto text = args.text("text");
  const float font_size = args.f32("fontSize");
  const float opacity = args.f32("opacity");
  const float rotation = args.f32("rotation");
  const auto output_path = args.path("outputPath");

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  // Only an empty text is refused: blanks are a watermark the user may want.
  if (text.empty()) return Reply::failure("Chưa nhập nội dung watermark.");
  if (auto size = check_font_size(font_size); !size) return Reply::failure(size.error());
  // Any finite angle turns the text; an infinite one would reach the file as "nan".
  if (!std::isfinite(rotation)) return Reply::failure("Góc xoay không hợp lệ.");

  auto run = run_stamp_script(args.settings().python, stamp_script("pdf_watermark/watermark.py"), file_path,
                            output_path,
                            {text, decimal_text(font_size > 0 ? font_size : 48.0f),
                             decimal_text(std::clamp(opacity, 0.05f, 1.0f)), decimal_text(rotation)});
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (!run->status.success())
    return Reply::failure(format_message("Lỗi thêm watermark: {}", {first_chars_of_text(run->error, 300)}));
  const auto pages = read_status_number<std::uint32_t>(run->status.value);
  return Reply::success(
      OutputPagesResult{output_path, pages, format_message("Đã thêm watermark cho {} trang!", {std::to_string(pages)})}
          .to_json());
}

constexpr CommandSpec kCommands[] = {{"add_watermark", false, add_watermark}};

}  // namespace

std::span<const CommandSpec> pdf_watermark_commands() { return kCommands; }

}  // namespace zarvo

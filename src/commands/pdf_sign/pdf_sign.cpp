// sign_pdf: the signer's name typed onto one page by the signature script.
// Drawn text only: nothing is signed cryptographically.
#include "commands/shared/stamp_common.h"
#include "commands/pdf_sign/signature_options.h"
#include "commands/units.h"
#include "lib/decimal_text.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/number_limits.h"
#include "lib/records.h"

namespace zarvo {
namespace {

// Checks the request completely before Python is started. The order of the checks decides which
// message the user gets when several values are wrong.
Reply sign_pdf(const Args& args) {
  const auto file_path = args.path("filePath");
  const auto output_path = args.path("outputPath");
  const SignatureOptions options = args.read("options", read_signature_options);

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  if (is_blank_text(options.signer_name)) return Reply::failure("Chưa nhập tên chữ ký.");
  if (auto size = check_font_size(options.font_size); !size) return Reply::failure(size.error());
  // One limit serves both coordinates and both directions, so a negative position is accepted as
  // far as a positive one.
  if (!within_limit(options.x_percent, kFarthestPageFraction) || !within_limit(options.y_percent, kFarthestPageFraction))
    return Reply::failure(format_message("Vị trí chữ ký không hợp lệ: x_percent và y_percent phải từ -{} đến {}.",
                                         {decimal_text(kFarthestPageFraction), decimal_text(kFarthestPageFraction)}));

  const Rgb color = signature_color_rgb(options.color);
  // The script receives these values by position: name, font, size, red, green, blue, page, x, y.
  // A change of order or number here has to be matched in sign.py. A size that passed the check
  // but is not above zero is sent as 36, while 12 stays 12.
  auto run = run_stamp_script(args.settings().python, stamp_script("pdf_sign/sign.py"), file_path, output_path,
                            {options.signer_name, signature_font_name(options.font_style),
                             decimal_text(options.font_size > 0 ? options.font_size : 36.0f),
                             decimal_text(color.red), decimal_text(color.green), decimal_text(color.blue),
                             std::to_string(options.page), decimal_text(options.x_percent),
                             decimal_text(options.y_percent)},
                            "ERR:");
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  // Tested before the general failure below, which would otherwise take refusals too and put its
  // own prefix before them. A refusal's text is the whole reply.
  if (run->status.refusal()) return Reply::failure(run->status.value);
  if (!run->status.success())
    return Reply::failure(format_message("Lỗi ký PDF: {}", {first_chars_of_text(run->error, 300)}));
  // The page count is the one the script reported; the output is not opened again to count.
  const auto pages = read_status_number<std::uint32_t>(run->status.value);
  return Reply::success(
      OutputPagesResult{output_path, pages, format_message("Đã ký thành công! ({} trang)", {std::to_string(pages)})}
          .to_json());
}

constexpr CommandSpec kCommands[] = {{"sign_pdf", false, sign_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_sign_commands() { return kCommands; }

}  // namespace zarvo

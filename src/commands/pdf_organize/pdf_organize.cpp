#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/shared/page_assembly.h"
#include "commands/shared/page_tools.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"
#include "lib/pdf_script.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

// Length in bytes of the Unicode white-space character at the start or the
// end of `text`, or 0.
size_t space_at(std::string_view text, bool at_end) {
  static constexpr std::string_view wide[] = {
      "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  if (text.empty()) return 0;
  char c = at_end ? text.back() : text.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (auto space : wide)
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  return 0;
}

std::string_view trim_space(std::string_view text) {
  while (size_t n = space_at(text, false)) text.remove_prefix(n);
  while (size_t n = space_at(text, true)) text.remove_suffix(n);
  return text;
}

// The count script's whole output as a number: an optional "+" and decimal
// digits that fit 32 bits, nothing else.
std::optional<std::uint32_t> printed_count(std::string_view text) {
  text = trim_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The pages the reader finds by walking the page tree, as every tool that
// reads the pages finds them (a /Count in the tree may say otherwise); when
// the library cannot walk it, the script counts the pages, then the whole
// load. A file that holds no sign of being a PDF is refused at once.
Reply get_page_count(const Args& args) {
  const auto input = args.path("filePath");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (auto pdf = check_pdf_header(input); !pdf)
    return Reply::failure(format_message("Không thể mở file: {}", {pdf.error()}));
  auto count = count_pdf_pages(input);
  if (count) return Reply::success(Json(*count));
  if (count.refused()) return Reply::failure(format_message("Không thể mở file: {}", {count.error()}));
  auto run = run_python_script(args.settings().python, pages::script_text("pdf_organize/page_count.py"), {input});
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (auto printed = printed_count(string_from_utf8_lossy(run->out))) return Reply::success(Json(*printed));
  auto loaded = load_pdf(input);
  if (!loaded) return Reply::failure(format_message("Không thể mở file: {}", {loaded.error()}));
  return Reply::success(Json(static_cast<std::uint32_t>(pages::document_pages(loaded->get()).size())));
}

// The size in points of one page as its page image shows it, so that a
// screen can draw over the image at the scale the file will get.
Reply get_page_size(const Args& args) {
  const auto input = args.path("filePath");
  const auto page = args.u32("page");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  auto run = run_python_script(args.settings().python, pages::script_text("pdf_organize/page_size.py"),
                               {input, std::to_string(page)});
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  auto status = read_status_line(string_from_utf8_lossy(run->out), "JSON:", "ERR:");
  if (status.refusal()) return Reply::failure(status.value);
  if (status.success()) {
    Json size = Json::parse(status.value, nullptr, false);
    if (size.is_object() && size.value("width", 0.0) > 0 && size.value("height", 0.0) > 0) return Reply::success(size);
  }
  return Reply::failure(
      format_message("Không thể đọc kích thước trang: {}", {first_chars_of_text(script_errors(run->err), 300)}));
}

// The reply to a reorder that wrote `written` of the document's `total`
// pages: a full order names them all, a shorter one the pages left out.
OutputPagesResult reordered(const std::string& output, std::uint32_t total, std::optional<std::uint32_t> written) {
  if (!written) return {output, total, format_message("Đã sắp xếp lại {} trang thành công!", {std::to_string(total)})};
  auto message = format_message("Đã sắp xếp lại {} trang thành công! Đã bỏ {} trang.",
                                {std::to_string(*written), std::to_string(total - std::min(total, *written))});
  return {output, *written, message};
}

// The document itself with its pages in the new order: pages keep their
// objects, so bookmarks, links and form fields stay with them; a page shown
// twice is a copy with fields of its own, and what led to a page left out
// goes. The script (which checks the order the same way) runs when this
// fails.
pages::Attempt<OutputPagesResult> reorder_pages_in_process(const std::string& input,
                                                           const std::vector<std::uint32_t>& new_order,
                                                           const std::string& output) {
  using A = pages::Attempt<OutputPagesResult>;
  auto loaded = load_pdf(input);
  if (!loaded) return pages::load_failure<A>(loaded, format_message("Không thể mở file: {}", {loaded.error()}));
  QPDF& pdf = loaded->get();
  const auto total = static_cast<std::uint32_t>(pages::document_pages(pdf).size());
  if (new_order.size() > total)
    return A::refusal(format_message("Số trang không khớp. File có {} trang nhưng nhận được {} trang.",
                                     {std::to_string(total), std::to_string(new_order.size())}));
  // An order as long as the document may repeat pages; a shorter one lists
  // distinct pages and leaves the others out.
  const bool shorter = new_order.size() < total;
  std::set<std::uint32_t> seen;
  std::vector<size_t> order;
  for (auto number : new_order) {
    if (number < 1 || number > total)
      return A::refusal(format_message("Trang {} không hợp lệ.", {std::to_string(number)}));
    if (!seen.insert(number).second && shorter)
      return A::refusal(format_message("Trang {} được chọn nhiều lần.", {std::to_string(number)}));
    order.push_back(number - 1);
  }
  try {
    pages::rearrange_pages(pdf, order);
  } catch (const pages::Refusal& e) {
    return A::refusal(format_message("Không thể mở file: {}", {e.what()}));
  } catch (const std::exception& e) {
    return A::failure(error_text(e));
  }
  // Like the script's, the new file is written without the input's encryption.
  auto saved = save_pdf(pdf, output, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
  if (!saved) return A::failure(format_message("Không thể lưu file: {}", {saved.error()}));
  return A::success(reordered(output, total, shorter ? std::optional(static_cast<std::uint32_t>(order.size()))
                                                     : std::nullopt));
}

Reply reorder_pages(const Args& args) {
  const auto input = args.path("filePath");
  const auto new_order = args.u32_list("newOrder");
  const auto output = args.path("outputPath");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (new_order.empty()) return Reply::failure("Chưa chọn trang nào để sắp xếp.");

  const std::string order = pages::page_list_json(new_order);
  return pages::answer_in_order<OutputPagesResult>(
      args.settings(), output, reorder_pages_in_process(input, new_order, output),
      {"pdf_organize/reorder_pages.py",
       [&](const std::string& script_output) { return std::vector<std::string>{input, script_output, order}; },
       "ERR:",
       {{input, ""}}},
      [&](std::string_view status) {
        // "TOTAL" for a full order; "TOTAL:WRITTEN" for a shorter one.
        auto fields = pages::status_fields(status);
        auto total = read_status_number<std::uint32_t>(fields[0]);
        std::optional<std::uint32_t> written;
        if (fields.size() > 1) written = read_status_number<std::uint32_t>(fields[1]);
        return reordered(output, total, written);
      },
      [](const std::string& script_error, const std::string&) {
        return format_message("Lỗi sắp xếp PDF: {}", {first_chars_of_text(script_error, 300)});
      });
}

Reply rotate_pages(const Args& args) {
  const auto input = args.path("filePath");
  const auto targets = args.u32_list("pages");
  const auto degrees = args.i32("degrees");
  const auto output = args.path("outputPath");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
    return Reply::failure("Góc xoay phải là 0, 90, 180 hoặc 270 độ.");

  const std::string page_list = pages::page_list_json(targets);
  const std::string turn = std::to_string(degrees);
  auto script = pages::run_pdf_script(args.settings(), "pdf_organize/rotate_pages.py", output,
                                      [&](const std::string& script_output) {
                                        return std::vector<std::string>{input, script_output, page_list, turn};
                                      },
                                      "ERR:", {{input, ""}});
  using Kind = pages::ScriptReport::Kind;
  switch (script.kind) {
    case Kind::not_started:
      return Reply::failure(format_message("Không thể chạy Python: {}", {script.text}));
    case Kind::success: {
      auto fields = pages::status_fields(script.text);
      auto total = read_status_number<std::uint32_t>(fields[0]);
      auto rotated = fields.size() > 1 ? read_status_number<std::uint64_t>(fields[1]) : 0;
      auto message = format_message("Đã xoay {} trang {}° thành công!", {std::to_string(rotated), turn});
      return Reply::success(OutputPagesResult{output, total, message}.to_json());
    }
    case Kind::refusal:
      return Reply::failure(script.text);
    case Kind::failure:
      break;
  }
  return Reply::failure(format_message("Lỗi xoay PDF: {}", {first_chars_of_text(script.text, 300)}));
}

constexpr CommandSpec kCommands[] = {
    {"get_page_count", false, get_page_count},
    {"get_page_size", false, get_page_size},
    {"reorder_pages", false, reorder_pages},
    {"rotate_pages", false, rotate_pages},
};

}  // namespace

std::span<const CommandSpec> pdf_organize_commands() { return kCommands; }

}  // namespace zarvo

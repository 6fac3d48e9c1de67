// generate_page_thumbnails: renders the pages of a PDF (all, or a range) to
// small PNGs and returns them as Base64 for the page grids, the editor, crop
// and signature: a range from the long-lived page helpers, the whole
// document with a script of its own and its workers. cancel_page_thumbnails
// ends a running call that the screen no longer needs.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/shared/page_helpers.h"
#include "commands/shared/page_limits.h"
#include "commands/shared/unreadable_pdf.h"
#include "commands/units.h"
#include "lib/cancellable_requests.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

constexpr std::uint32_t kDefaultWidth = 200;
constexpr std::uint32_t kUnreadableHeight = 283;
// All images of a call are held in memory until its reply goes out; the
// page editor's 800 pixels leave ample room below this.
constexpr std::uint32_t kMaxWidth = 2000;
// One more drawing process (a fork that opens the document for itself)
// costs about as much as drawing this many pages 200 pixels wide, and a page
// costs about its pixel count. A process pays off once it has that much work.
constexpr double kWorkerStartInPagesAt200 = 8;

constexpr std::string_view kCancelledMessage = "Đã hủy tạo ảnh trang.";

CancellableRequests& running_requests() {
  static CancellableRequests requests;
  return requests;
}

// One or more decimal digits, optionally after one "+", below 2^32.
std::optional<std::uint32_t> read_field(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// One page the script rendered.
struct RenderedPage {
  std::uint32_t page = 0;
  std::uint32_t width = kDefaultWidth;
  std::uint32_t height = kUnreadableHeight;
  std::string image_path;
};

// "page:width:height:path"; only the first three colons separate, so a path
// may hold colons.
std::optional<RenderedPage> parse_thumbnail_line(std::string_view line) {
  if (line.substr(0, 5) == "DONE:") return std::nullopt;
  std::string_view parts[3];
  for (auto& part : parts) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    part = line.substr(0, colon);
    line.remove_prefix(colon + 1);
  }
  return RenderedPage{read_field(parts[0]).value_or(0), read_field(parts[1]).value_or(kDefaultWidth),
                      read_field(parts[2]).value_or(kUnreadableHeight), std::string(line)};
}

// One element of the reply, appended as JSON text by hand: Base64 needs no
// escaping, and a JSON writer going through an image of ten megabytes
// character by character took most of a second.
void append_thumbnail_json(std::string& json, std::uint32_t page, std::string_view base64, std::uint32_t width,
                           std::uint32_t height) {
  json += "{\"page\":" + std::to_string(page) + ",\"base64\":\"";
  json += base64;
  json += "\",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

// The reply, written straight as JSON text: a long document's images are
// held once, not also as a tree of values. The images are read, encoded and
// removed (those in `folder`, the call's own) by a few threads, each taking
// a run of pages, so that this part stays short beside the drawing. An image
// that cannot be read back keeps its element with empty Base64.
std::string thumbnails_json(const std::vector<RenderedPage>& pages, const std::string& folder) {
  auto elements_of = [&](size_t begin, size_t end) {
    std::string json;
    for (size_t i = begin; i < end; ++i) {
      const RenderedPage& page = pages[i];
      auto image = read_file(page.image_path);
      if (image && std::filesystem::path(page.image_path).parent_path() == folder) ::unlink(page.image_path.c_str());
      if (!json.empty()) json += ',';
      append_thumbnail_json(json, page.page, image ? base64_text(*image) : std::string(), page.width, page.height);
    }
    return json;
  };
  constexpr size_t kPagesPerThread = 64;
  const size_t threads = std::clamp<size_t>(pages.size() / kPagesPerThread, 1, page_helper_slots());
  std::vector<std::string> parts(threads);
  {
    std::vector<std::jthread> readers;
    for (size_t k = 0; k < threads; ++k)
      readers.emplace_back(
          [&, k] { parts[k] = elements_of(pages.size() * k / threads, pages.size() * (k + 1) / threads); });
  }
  size_t size = 2;
  for (const auto& part : parts) size += part.size() + 1;
  std::string json;
  json.reserve(size);
  json += '[';
  for (auto& part : parts) {
    if (part.empty()) continue;
    if (json.size() > 1) json += ',';
    json += part;
    std::string().swap(part);
  }
  json += ']';
  return json;
}

// How many processes draw `pages` pages (unknown: one): one per core at
// most, each with enough pages to pay for its start.
unsigned worker_count(std::optional<std::uint32_t> pages, std::uint32_t width) {
  if (!pages || *pages == 0) return 1;
  double scale = width == 0 ? 1.0 : static_cast<double>(kDefaultWidth) / width;
  double least_pages = std::max(1.0, kWorkerStartInPagesAt200 * scale * scale);
  auto useful = static_cast<unsigned>(std::max(1.0, *pages / least_pages));
  return std::min({useful, page_helper_slots(), *pages});
}

struct RenderRequest {
  std::string file_path;
  std::string folder;
  std::uint32_t width = kDefaultWidth;
  std::uint32_t first_page = 1;
  std::uint32_t last_page = 0;  // 0: the document's last page
};

// One script drawing the pages with up to `workers` processes.
Result<ProcessResult> render_pages(const Settings& settings, const RenderRequest& request, unsigned workers,
                                   std::stop_token stop) {
  return run_page_workers_script(
      settings.python,
      std::string(kYieldToTheWindow) + page_workers_script_text(settings, "pdf_thumbnails/thumbnails.py"), workers,
      [&](unsigned granted) {
        return std::vector<std::string>{request.file_path,
                                        request.folder,
                                        std::to_string(request.width),
                                        std::to_string(request.first_page),
                                        std::to_string(request.last_page),
                                        std::to_string(granted)};
      },
      stop);
}

// The reply to the pages the long-lived helpers drew: the first failure in
// page order, or the images (pages past the document's end left out).
Reply page_images_reply(std::vector<PageImageAnswer> answers, bool cancelled) {
  using Kind = PageImageAnswer::Kind;
  if (cancelled) return Reply::failure(std::string(kCancelledMessage));
  for (const auto& answer : answers)
    if (answer.kind == Kind::not_started) return Reply::failure(format_message("Không thể chạy Python: {}", {answer.error}));
  for (const auto& answer : answers) {
    if (answer.kind == Kind::time_limit) return Reply::failure(answer.error);
    if (answer.kind == Kind::failed)
      return Reply::failure(format_message("Lỗi render thumbnail: {}", {first_chars_of_text(answer.error, 300)}));
    if (answer.kind == Kind::cancelled) return Reply::failure(std::string(kCancelledMessage));
  }
  std::string json = "[";
  for (auto& answer : answers) {
    if (answer.kind != Kind::image) continue;
    if (json.size() > 1) json += ',';
    append_thumbnail_json(json, answer.page, base64_text(answer.png), answer.width, answer.height);
    std::string().swap(answer.png);  // held once: as bytes or as text
  }
  return Reply{true, json + "]"};
}

// The pages first..last (last unknown: to the document's end) from the
// long-lived helpers, which the screens ask one page at a time.
Reply draw_page_range(const Settings& settings, const std::string& file_path, std::uint32_t width,
                      std::uint32_t first, std::optional<std::uint32_t> last, PageLane lane,
                      const std::string& request_id) {
  // A single page needs no count (reading it costs as much as drawing a
  // page on a long document): past the end, the helper says so.
  bool counted = false;
  if (!last || *last > first) {
    if (auto count = count_pdf_pages(file_path)) {
      last = std::min(last.value_or(*count), *count);
      counted = true;
      if (first > *last) return Reply::success(Json::array());
    }
  }
  CancellableRequests::Entry listed(running_requests(), request_id);
  std::vector<PageImageAnswer> answers;
  if (!last || (!counted && *last > first)) {
    // A page tree the library cannot walk: the first page tells the count.
    answers = draw_page_images(settings, file_path, width, {first}, lane, listed.token());
    if (answers[0].kind != PageImageAnswer::Kind::image) return page_images_reply(std::move(answers), listed.cancelled());
    last = std::min(last.value_or(answers[0].document_pages), answers[0].document_pages);
  }
  std::vector<std::uint32_t> pages;
  for (std::uint32_t page = first + static_cast<std::uint32_t>(answers.size()); page <= *last && page != 0; ++page)
    pages.push_back(page);
  auto rest = draw_page_images(settings, file_path, width, pages, lane, listed.token());
  answers.insert(answers.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return page_images_reply(std::move(answers), listed.cancelled());
}

Reply generate_page_thumbnails(const Args& args) {
  std::string file_path = args.path("filePath");
  std::uint32_t width = args.optional_u32("thumbnailWidth").value_or(kDefaultWidth);
  std::optional<std::uint32_t> first_page = args.optional_u32("firstPage");
  std::optional<std::uint32_t> last_page = args.optional_u32("lastPage");
  std::string request_id = args.read_optional("requestId", read_value::text).value_or("");
  // Pages the screen does not show yet (drawn ahead) yield; unsaid, a page is
  // taken to be in view.
  bool in_view = args.read_optional("inView", read_value::boolean).value_or(true);
  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  if (width > kMaxWidth)
    return Reply::failure(
        format_message("Chiều rộng thumbnail quá lớn: tối đa {} pixel.", {std::to_string(kMaxWidth)}));
  if (first_page == 0u) return Reply::failure("Số trang đầu phải từ 1 trở lên.");
  if (last_page && first_page.value_or(1) > *last_page)
    return Reply::failure(format_message("Khoảng trang không hợp lệ: trang đầu {} lớn hơn trang cuối {}.",
                                         {std::to_string(first_page.value_or(1)), std::to_string(*last_page)}));
  if (first_page || last_page)
    return draw_page_range(args.settings(), file_path, width, first_page.value_or(1), last_page,
                           in_view ? PageLane::in_view : PageLane::ahead, request_id);

  // The whole document, in one reply (the screens fall back to it when the
  // page count cannot be read): the pages the page tree holds (its /Count
  // may say more) are shared out among scripts; when the tree cannot be
  // walked, one script finds the end itself.
  std::optional<std::uint32_t> pages_to_render;
  if (auto count = count_pdf_pages(file_path)) pages_to_render = *count;
  if (pages_to_render == 0u) return Reply::failure("Không thể tạo thumbnail cho file PDF này.");
  RenderRequest request{file_path, "", width, 1, pages_to_render.value_or(0)};

  // A private folder with an unpredictable name per call, removed with its
  // images whatever happens below.
  auto folder = TempDir::create("zarvo-thumbs-");
  if (!folder) return Reply::failure(format_message("Không thể tạo thư mục tạm: {}", {folder.error()}));
  request.folder = folder->path();

  CancellableRequests::Entry listed(running_requests(), request_id);
  auto run = render_pages(args.settings(), request, worker_count(pages_to_render, width), listed.token());
  if (listed.cancelled()) return Reply::failure(std::string(kCancelledMessage));
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (auto late = page_time_limit_message(*run, args.settings())) return Reply::failure(*late);
  if (run->exit_code != 0)
    return Reply::failure(
        format_message("Lỗi render thumbnail: {}", {first_chars_of_text(string_from_utf8_lossy(run->err), 300)}));

  // The script prints the pages in order.
  std::vector<RenderedPage> rendered;
  for (const auto& line : text_lines(string_from_utf8_lossy(run->out)))
    if (auto page = parse_thumbnail_line(line)) rendered.push_back(std::move(*page));
  if (rendered.empty())
    return Reply::failure(no_page_drawn_message(file_path, "Không thể tạo thumbnail cho file PDF này."));
  return Reply{true, thumbnails_json(rendered, request.folder)};
}

// Ends the scripts of the running calls with that id; their calls answer
// with the cancel message. Nothing to cancel is no error: the call may have
// just finished.
Reply cancel_page_thumbnails(const Args& args) {
  running_requests().cancel(args.text("requestId"));
  return Reply::success(Json(nullptr));
}

constexpr CommandSpec kCommands[] = {
    {"generate_page_thumbnails", false, generate_page_thumbnails},
    {"cancel_page_thumbnails", false, cancel_page_thumbnails},
};

}  // namespace

std::span<const CommandSpec> pdf_thumbnails_commands() { return kCommands; }

}  // namespace zarvo

// generate_page_thumbnails: renders every page of a PDF to a small PNG with an
// embedded script and returns the images as Base64 for the page grids.
#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/units.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

constexpr std::uint32_t kDefaultWidth = 200;
constexpr std::uint32_t kUnreadableHeight = 283;
// Every image of every page is held in memory until the reply goes out; the
// page editor's 800 pixels leave ample room below this.
constexpr std::uint32_t kMaxWidth = 2000;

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

std::string base64_of(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text = encoded;
  g_free(encoded);
  return text;
}

// "page:width:height:path"; only the first three colons separate, so a path
// may hold colons. An image that cannot be read back keeps its element with
// empty Base64.
std::optional<Json> parse_thumbnail_line(std::string_view line) {
  if (line.substr(0, 5) == "DONE:") return std::nullopt;
  std::string_view parts[3];
  for (auto& part : parts) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    part = line.substr(0, colon);
    line.remove_prefix(colon + 1);
  }
  auto image = read_file(std::string(line));
  Json thumbnail = Json::object();
  thumbnail["page"] = read_field(parts[0]).value_or(0);
  thumbnail["base64"] = image ? base64_of(*image) : std::string();
  thumbnail["width"] = read_field(parts[1]).value_or(kDefaultWidth);
  thumbnail["height"] = read_field(parts[2]).value_or(kUnreadableHeight);
  return thumbnail;
}

Reply generate_page_thumbnails(const Args& args) {
  std::string file_path = args.path("filePath");
  std::uint32_t width = args.optional_u32("thumbnailWidth").value_or(kDefaultWidth);
  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  if (width > kMaxWidth)
    return Reply::failure(
        format_message("Chiều rộng thumbnail quá lớn: tối đa {} pixel.", {std::to_string(kMaxWidth)}));

  // A private folder with an unpredictable name per call, removed with its
  // images whatever happens below.
  auto folder = TempDir::create("zarvo-thumbs-");
  if (!folder) return Reply::failure(format_message("Không thể tạo thư mục tạm: {}", {folder.error()}));

  auto run = run_python_script(args.settings().python, embedded_script("pdf_thumbnails/thumbnails.py"),
                               {file_path, folder->path(), std::to_string(width)});
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (run->exit_code != 0)
    return Reply::failure(
        format_message("Lỗi render thumbnail: {}", {first_chars_of_text(string_from_utf8_lossy(run->err), 300)}));

  Json thumbnails = Json::array();
  for (const auto& line : text_lines(string_from_utf8_lossy(run->out)))
    if (auto thumbnail = parse_thumbnail_line(line)) thumbnails.push_back(std::move(*thumbnail));
  if (thumbnails.empty()) return Reply::failure("Không thể tạo thumbnail cho file PDF này.");
  return Reply::success(thumbnails);
}

constexpr CommandSpec kCommands[] = {{"generate_page_thumbnails", false, generate_page_thumbnails}};

}  // namespace

std::span<const CommandSpec> pdf_thumbnails_commands() { return kCommands; }

}  // namespace zarvo

// pdf_to_images: renders every page of a PDF to a PNG or JPEG file in an
// output folder with an embedded script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "commands/shared/page_helpers.h"
#include "commands/shared/page_limits.h"
#include "commands/shared/unreadable_pdf.h"
#include "commands/units.h"
#include "lib/pdf_io.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

constexpr std::uint32_t kDefaultDpi = 150;
// An A4 page at 600 dpi is about 35 million pixels; far beyond that a single
// page can exhaust the memory of the machine.
constexpr std::uint32_t kMaxDpi = 600;

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool is_valid_utf8(std::string_view text) { return string_from_utf8_lossy(text) == text; }

// The input's name without its last extension ("report.v2.pdf" gives
// "report.v2"; ".pdf" stays whole); "page" when there is no usable name.
std::string file_stem(const std::string& file_path) {
  std::string name = std::filesystem::path(file_path).filename().string();
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  if (name.empty() || !is_valid_utf8(name)) return "page";
  return name;
}

// An image file the script wrote is complete when it ends as its format
// ends: a PNG with its IEND chunk, a JPEG with its end-of-image marker. A
// file cut short (a full disk) never replaces the user's image.
bool is_whole_image(const std::string& path, bool png) {
  static constexpr std::string_view kPngStart = "\x89PNG\r\n\x1a\n", kPngEnd = "IEND\xae\x42\x60\x82";
  static constexpr std::string_view kJpegStart = "\xff\xd8", kJpegEnd = "\xff\xd9";
  const std::string_view start = png ? kPngStart : kJpegStart, end = png ? kPngEnd : kJpegEnd;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string head(start.size(), '\0'), tail(end.size(), '\0');
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               st.st_size >= static_cast<off_t>(start.size() + end.size()) &&
               ::pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
               ::pread(fd, tail.data(), tail.size(), st.st_size - static_cast<off_t>(tail.size())) ==
                   static_cast<ssize_t>(tail.size()) &&
               head == start && tail == end;
  ::close(fd);
  return whole;
}

Json images_result(const std::vector<std::string>& paths, const std::string& format_word) {
  Json j = Json::object();
  j["output_paths"] = paths;
  j["page_count"] = static_cast<std::uint32_t>(paths.size());
  j["message"] = format_message("Đã chuyển {} trang PDF thành ảnh {}!",
                                {std::to_string(paths.size()), ascii_upper(format_word)});
  return j;
}

Reply pdf_to_images(const Args& args) {
  std::string file_path = args.path("filePath");
  std::string output_dir = args.path("outputDir");
  std::string format = args.text("format");
  std::uint32_t dpi = args.u32("dpi");

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  // Full case mapping never turns a non-ASCII letter into one of these
  // words, so lower-casing ASCII decides the same.
  std::string format_word = format.empty() ? "png" : ascii_lower(format);
  if (format_word != "png" && format_word != "jpg" && format_word != "jpeg")
    return Reply::failure("Định dạng phải là PNG hoặc JPG.");
  if (dpi == 0) dpi = kDefaultDpi;
  if (dpi > kMaxDpi)
    return Reply::failure(format_message("DPI quá lớn: tối đa {}.", {std::to_string(kMaxDpi)}));

  std::error_code error;
  std::filesystem::create_directories(output_dir, error);
  if (error) return Reply::failure(format_message("Không thể tạo thư mục: {}", {os_error_text(error.value())}));

  std::string script_format = format_word == "png" ? "png" : "jpeg";
  // The images are written into a private folder inside the output folder
  // and replace the user's files only once every one of them is complete.
  auto staging = PrivateDir::create_in(output_dir);
  if (!staging) return Reply::failure(format_message("Không thể tạo thư mục: {}", {staging.error()}));
  // The pages, up to the last the page tree holds (its /Count may say
  // more), are drawn by one process per core; when the tree cannot be
  // walked, the script finds the end itself.
  const Settings& settings = args.settings();
  std::optional<std::uint32_t> pages;
  if (auto count = count_pdf_pages(file_path)) pages = *count;
  const unsigned workers = std::min(page_helper_slots(), std::max(1u, pages.value_or(1)));
  // Never asked to stop, but stoppable: the script and its workers then run
  // in a group of their own, which ends whole with this program.
  std::stop_source unstopped;
  auto run = run_page_workers_script(settings.python, page_workers_script_text(settings, "pdf_to_images/render.py"),
                                     workers,
                                     [&](unsigned granted) {
                                       return std::vector<std::string>{file_path,
                                                                       output_dir,
                                                                       file_stem(file_path),
                                                                       script_format,
                                                                       std::to_string(dpi),
                                                                       staging->path(""),
                                                                       std::to_string(pages.value_or(0)),
                                                                       std::to_string(granted)};
                                     },
                                     unstopped.get_token());
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (auto late = page_time_limit_message(*run, settings)) return Reply::failure(*late);
  if (run->exit_code != 0)
    return Reply::failure(format_message("Lỗi khi render PDF: {}", {string_from_utf8_lossy(run->err)}));

  // The script prints the pages in order.
  std::vector<std::string> paths = collect_path_records(run->out);
  if (paths.empty()) return Reply::failure(no_page_drawn_message(file_path, "Không thể render bất kỳ trang nào."));
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(path.substr(path.rfind('/') + 1));
  for (size_t i = 0; i < names.size(); ++i)
    if (!is_whole_image(staging->path(names[i]), format_word == "png"))
      return Reply::failure(format_message("Lỗi khi render PDF: ảnh trang {} không được ghi đầy đủ.",
                                           {std::to_string(i + 1)}));
  size_t failed = 0;
  if (auto moved = staging->move_out(names, true, &failed); !moved)
    return Reply::failure(format_message("Không thể lưu ảnh {}: {}", {paths[failed], moved.error()}));
  return Reply::success(images_result(paths, format_word));
}

constexpr CommandSpec kCommands[] = {{"pdf_to_images", false, pdf_to_images}};

}  // namespace

std::span<const CommandSpec> pdf_to_images_commands() { return kCommands; }

}  // namespace zarvo

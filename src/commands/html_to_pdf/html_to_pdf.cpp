// html_to_pdf: prints a web page or a piece of HTML to PDF with an installed
// Chromium-family browser running headless. The browser does all rendering;
// this side picks the browser, keeps its run private and bounded, and makes
// sure a PDF really came out before it replaces the user's file.
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/html_to_pdf/page_server.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"
#include "lib/process.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

constexpr std::string_view kUrlDone = "Đã chuyển URL thành PDF thành công!";
constexpr std::string_view kHtmlDone = "Đã chuyển HTML thành PDF thành công!";
constexpr std::string_view kNoBrowser =
    "Không tìm thấy trình duyệt web (Chrome/Edge/Brave) để chuyển đổi. Vui lòng cài đặt Google Chrome.";
constexpr std::string_view kNothingPrinted =
    "Trình duyệt không tạo được file PDF từ trang này. Vui lòng kiểm tra URL hoặc nội dung HTML.";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (g_ascii_tolower(text[i]) != prefix[i]) return false;
  return true;
}

// Pasted addresses often carry a blank before or after them (a space, a
// line end, a no-break space from a web page); none belongs to the address.
std::string_view without_surrounding_blanks(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end) {
    gunichar c = g_utf8_get_char_validated(begin, end - begin);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
    begin = g_utf8_next_char(begin);
  }
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last) break;
    gunichar c = g_utf8_get_char_validated(last, end - last);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
    end = last;
  }
  return {begin, static_cast<size_t>(end - begin)};
}

// Only web pages are printed from an address: no file:, chrome: or
// javascript: address, and nothing the browser could read as a switch.
bool is_web_address(std::string_view source) {
  if (!starts_with_ignoring_case(source, "http://") && !starts_with_ignoring_case(source, "https://")) return false;
  for (unsigned char c : source)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// The window prints into the home folder's Downloads, which a fresh account
// does not have yet. Only that last folder is made: a missing folder further
// up means a mistyped path, which must fail rather than grow a tree.
Status make_missing_output_folder(const std::string& output_path) {
  std::string folder = std::filesystem::path(output_path).parent_path().string();
  if (folder.empty() || path_metadata(folder)) return success();
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return Status::failure(os_error_text(errno));
  return success();
}

std::vector<std::string> browser_arguments(const std::string& pdf_path, const std::string& profile_dir,
                                           const std::string& address) {
  std::vector<std::string> args = {"--headless", "--disable-gpu"};
  // The sandbox cannot start as root; for any other user it stays on.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back(format_message("--print-to-pdf={}", {pdf_path}));
  args.push_back("--print-to-pdf-no-header");
  // Current browsers ignore the switch above and print date, title and
  // address on every page unless told so with this one.
  args.push_back("--no-pdf-header-footer");
  args.push_back("--user-data-dir=" + profile_dir);
  // Loading a web page opens the browser's cookie store, which otherwise
  // asks the desktop keyring for a key: a locked keyring then puts an unlock
  // prompt on the user's screen and the print waits on it until the time
  // limit. The throw-away profile needs no protected secrets.
  args.push_back("--password-store=basic");
  // No first-run work and no background traffic: the run prints one page.
  for (const char* quiet : {"--no-first-run", "--disable-background-networking", "--disable-component-update",
                            "--disable-sync"})
    args.push_back(quiet);
  // Everything after "--" is an address, never a switch.
  args.push_back("--");
  args.push_back(address);
  return args;
}

// Where the PDF goes and what the reply says once it is there.
struct Destination {
  std::string path;
  // The window's fixed place in Downloads is no place the user chose: a file
  // there (an earlier conversion, or the user's own) stays, and the PDF
  // takes the next free name.
  bool keep_existing = false;
  std::string_view done;
};

// Tries the browsers in order on one address; the first that prints the page
// wins and later ones are not run.
Reply print_url_with_browser(const std::string& address, const Destination& destination, const Settings& settings) {
  const std::string& output_path = destination.path;
  // A browser that ended normally without a PDF could not load the page:
  // saying no browser was found would send the user the wrong way.
  bool printed_nothing = false;
  // Nor may a browser that crashed or failed pass for a missing one.
  std::string failure;
  for (const auto& browser : settings.browsers) {
    if (!path_metadata(browser)) continue;
    if (auto made = make_missing_output_folder(output_path); !made)
      return Reply::failure(format_message("Không thể tạo thư mục: {}", {made.error()}));
    // A fresh file per run, so nothing an earlier run left counts as output.
    auto output = OutputFile::beside(output_path);
    if (!output) return Reply::failure(format_message("Không thể ghi file PDF: {}", {output.error()}));
    // A profile of its own per run: nothing from the user's browser is read
    // or changed, and two conversions never share one.
    auto profile = TempDir::create("zarvo-browser-");
    if (!profile) return Reply::failure(format_message("Không thể tạo file tạm: {}", {profile.error()}));

    ProcessSpec request;
    request.program = browser;
    request.args = browser_arguments(output->path(), profile->path(), address);
    request.time_limit = settings.browser_time_limit;
    auto run = run_process(request);
    if (!run) continue;
    // The browser's file must open as a whole PDF before it replaces the
    // user's: a browser that ran out of disk space still ends normally.
    if (run->exit_code == 0 && check_pdf_output(output->path())) {
      Result<std::string> written = output_path;
      if (destination.keep_existing) written = output->commit_as_new();
      else if (auto committed = output->commit(); !committed) written = Result<std::string>::failure(committed.error());
      if (!written) return Reply::failure(format_message("Không thể ghi file PDF: {}", {written.error()}));
      return Reply::success(OutputResult{*written, std::string(destination.done)}.to_json());
    }
    // A page that never finishes would stall every other browser too.
    if (run->timed_out) {
      auto seconds = std::chrono::ceil<std::chrono::seconds>(settings.browser_time_limit).count();
      return Reply::failure(format_message("Trình duyệt không chuyển xong trong {} giây nên đã bị dừng.",
                                           {std::to_string(seconds)}));
    }
    if (run->exit_code == 0) printed_nothing = true;
    else if (failure.empty() && run->signal != 0)
      failure = string_from_utf8_lossy(run->err.substr(0, run->err.find('\n')));  // names the signal
    else if (failure.empty())
      failure = format_message("Trình duyệt {} kết thúc với mã lỗi {}.",
                               {browser.substr(browser.rfind('/') + 1), std::to_string(run->exit_code)});
  }
  if (printed_nothing) return Reply::failure(std::string(kNothingPrinted));
  if (!failure.empty()) return Reply::failure(format_message("Trình duyệt không chuyển được trang: {}", {failure}));
  return Reply::failure(std::string(kNoBrowser));
}

// Pasted HTML reaches the browser from a local web server of this run, never
// as a file: a page with a file: address may load any local file into what
// it prints (PageServer).
Reply html_content_to_pdf(const std::string& html, const Destination& destination, const Settings& settings) {
  auto server = PageServer::start(html);
  if (!server) return Reply::failure(format_message("Không thể tạo file tạm: {}", {server.error()}));
  return print_url_with_browser((*server)->address(), destination, settings);
}

Reply html_to_pdf(const Args& args) {
  std::string source = args.text("source");
  std::string output_path = args.path("outputPath");
  bool is_url = args.boolean("isUrl");
  const Destination destination{output_path, args.read_optional("keepExisting", read_value::boolean).value_or(false),
                                is_url ? kUrlDone : kHtmlDone};
  // HTML text goes to the browser as typed; only an address is trimmed.
  if (is_url) source = std::string(without_surrounding_blanks(source));
  if (source.empty()) return Reply::failure("Chưa nhập URL hoặc nội dung HTML.");
  if (!is_url) return html_content_to_pdf(source, destination, args.settings());
  if (!is_web_address(source)) return Reply::failure("URL phải bắt đầu bằng http:// hoặc https://.");
  return print_url_with_browser(source, destination, args.settings());
}

constexpr CommandSpec kCommands[] = {{"html_to_pdf", false, html_to_pdf}};

}  // namespace

std::span<const CommandSpec> html_to_pdf_commands() { return kCommands; }

}  // namespace zarvo
